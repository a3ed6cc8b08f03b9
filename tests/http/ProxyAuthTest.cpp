#include <gtest/gtest.h>

#include "TransferSupport.h"
#include "http/ResponseHeaders.h"
#include "support/TempDir.h"

namespace mw::test {
namespace {

std::string ProxyAddress() {
    return "http://127.0.0.1:" + std::to_string(LocalHttpServer::Instance().ProxyPort());
}

// The origin by a name the default bypass list ("127.0.0.1;") does not hold.
std::string OriginByName(const std::string& path) {
    return "http://localhost:" + std::to_string(LocalHttpServer::Instance().Port()) + path;
}

TEST(Proxy, AccessTypes) {
    struct Case {
        const char* Name;
        TWinHTTPAccessType Access;
        const char* Environment;  // http_proxy, or null for none
        const char* Bypass;
        bool Proxied;
    };
    const std::string viaEnvironment = ProxyAddress();
    const Case cases[] = {
        {"preconfigured from the environment", atPreconfig, viaEnvironment.c_str(), "", true},
        {"preconfigured without a proxy", atPreconfig, nullptr, "", false},
        {"direct despite the environment", atDirect, viaEnvironment.c_str(), "", false},
        {"named proxy", atUseProxy, nullptr, "127.0.0.1;", true},
        {"named proxy, host on the bypass list", atUseProxy, nullptr, "localhost;", false},
    };
    for (const Case& c : cases) {
        ScopedEnv httpProxy(
            "http_proxy", c.Environment ? std::optional<std::string>(c.Environment) : std::nullopt);
        ScopedEnv noProxy("no_proxy", std::nullopt);
        TransferHarness h;
        h.Http.URL = OriginByName("/body?size=100");
        h.Http.Proxy.AccessType = c.Access;
        h.Http.Proxy.ProxyServer = "127.0.0.1";
        h.Http.Proxy.ProxyPort = LocalHttpServer::Instance().ProxyPort();
        h.Http.Proxy.ProxyBypass = c.Bypass;
        h.Run();
        ASSERT_EQ(h.EventNames(), "Done") << c.Name;
        if (c.Proxied) {
            EXPECT_EQ(h.Body, "proxied " + OriginByName("/body?size=100")) << c.Name;
        } else {
            EXPECT_EQ(h.Body, BodyBytes(0, 100)) << c.Name;
        }
    }
    const TWinHTTPProxy defaults;
    EXPECT_EQ(defaults.AccessType, atPreconfig);
    EXPECT_EQ(defaults.ProxyPort, 8080);
    EXPECT_EQ(defaults.ProxyBypass, "127.0.0.1;");
}

TEST(Proxy, AuthenticationThroughCredentialsOrTheEvent) {
    struct Case {
        const char* Name;
        const char* User;
        const char* Password;
        bool Handler;
        const char* Events;
    };
    const Case cases[] = {
        {"no credentials", "", "", false, "HTTPError AnyError"},
        {"credentials set", "proxyuser", "proxypass", false, "Done"},
        {"only a user name", "proxyuser", "", false, "HTTPError AnyError"},
        {"asked through the event", "", "", true, "Done"},
    };
    for (const Case& c : cases) {
        TransferHarness h;
        h.Http.URL = OriginByName("/private");
        h.Http.Proxy.AccessType = atUseProxy;
        h.Http.Proxy.ProxyServer = "127.0.0.1";
        h.Http.Proxy.ProxyPort = LocalHttpServer::Instance().ProxyPort();
        h.Http.Proxy.ProxyUsername = c.User;
        h.Http.Proxy.ProxyPassword = c.Password;
        int asked = 0;
        if (c.Handler) {
            h.Http.OnProxyAuthenticationRequest = [&](TWinHTTP&, std::string& user,
                                                      std::string& password, bool& tryAgain) {
                ++asked;
                user = "proxyuser";
                password = "proxypass";
                tryAgain = asked == 1;
            };
        }
        h.Run();
        EXPECT_EQ(h.EventNames(), c.Events) << c.Name;
        EXPECT_EQ(asked, c.Handler ? 1 : 0) << c.Name;
        if (h.Count("HTTPError") == 1) {
            EXPECT_EQ(h.ErrorCode, 407) << c.Name;
        }
    }
}

TEST(Authentication, RealmAndRetryThroughThePasswordEvent) {
    TransferHarness h;
    h.Http.URL = Server("/auth");
    std::vector<std::string> realms;
    std::thread::id thread;
    h.Http.OnPasswordRequest = [&](TWinHTTP& sender, const std::string& realm, bool& tryAgain) {
        realms.push_back(realm);
        thread = std::this_thread::get_id();
        sender.Username = "user";
        sender.Password = realms.size() == 1 ? "wrong" : "secret";
        tryAgain = realms.size() < 3;
    };
    h.Run();
    EXPECT_EQ(h.EventNames(), "Done");
    EXPECT_EQ(h.Body, "welcome");
    EXPECT_EQ(realms, (std::vector<std::string>{"Test Realm", "Test Realm"}));
    EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(Authentication, GivingUpEndsWithTheChallenge) {
    TransferHarness h;
    h.Http.URL = Server("/auth");
    h.Http.OnPasswordRequest = [](TWinHTTP&, const std::string&, bool& tryAgain) {
        tryAgain = false;
    };
    h.Run();
    EXPECT_EQ(h.EventNames(), "HTTPError AnyError");
    EXPECT_EQ(h.ErrorCode, 401);
    EXPECT_EQ(h.Body, "who are you");
}

TEST(Authentication, CredentialsOfTheUrlWinOverTheProperties) {
    struct Case {
        std::string Url;
        const char* User;
        const char* Password;
        const char* Events;
    };
    const int port = LocalHttpServer::Instance().Port();
    const Case cases[] = {
        {"http://user:secret@127.0.0.1:" + std::to_string(port) + "/auth", "user", "wrong", "Done"},
        {"http://user:wrong@127.0.0.1:" + std::to_string(port) + "/auth", "user", "secret",
         "HTTPError AnyError"},
        {"http://127.0.0.1:" + std::to_string(port) + "/auth", "user", "secret", "Done"},
    };
    for (const Case& c : cases) {
        TransferHarness h;
        h.Http.URL = c.Url;
        h.Http.Username = c.User;
        h.Http.Password = c.Password;
        h.Run();
        EXPECT_EQ(h.EventNames(), c.Events) << c.Url;
    }
    EXPECT_EQ(RealmOf("Basic realm=\"Test Realm\""), "Test Realm");
    EXPECT_EQ(RealmOf("Negotiate"), "Negotiate");
    EXPECT_EQ(RealmOf("Basic realm=\"a\", charset=\"UTF-8\""), "a\", charset=\"UTF-8");
}

}  // namespace
}  // namespace mw::test
