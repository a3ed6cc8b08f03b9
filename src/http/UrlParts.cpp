/*
 * Splits a URL into scheme, credentials, host, port, path and trailing query or fragment, and
 * percent-encodes or decodes text for URLs. SplitUrl first cuts the raw text at its separators and
 * only then decodes each part, so an escaped separator such as %2F stays inside its part. An
 * invalid scheme or port, an empty host or an over-long part resets the result and returns false.
 */
#include "UrlParts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/UtilFuncs.h"

namespace mw {

namespace {

// Caps on the decoded parts; exceeding any one of them fails the split.
constexpr std::size_t kSchemeLimit = 32;
constexpr std::size_t kHostLimit = 256;
constexpr std::size_t kUserLimit = 128;
constexpr std::size_t kPasswordLimit = 128;
constexpr std::size_t kPathLimit = 2048;
constexpr std::size_t kExtraLimit = 2048;

// -1 marks a non-hex character, which DecodeEscapes uses to leave a malformed escape as written.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

// Escapes control bytes, bytes from 0x80 up, the fixed set " #%*+<>" and any character of
// alsoEscaped as %XX with upper-case hex. A space becomes %20 and byte 0xE9 becomes %E9.
std::string Encode(std::string_view text, std::string_view alsoEscaped) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 ||
            std::string_view(" #%*+<>").find(c) != std::string_view::npos ||
            alsoEscaped.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Schemes other than https, ftp and file fall back to 80; file gets 0.
int DefaultPort(std::string_view scheme) {
    if (scheme == "https") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return scheme == "file" ? 0 : 80;
}

// Clearing first means a failed split never leaves partial fields behind.
bool Fail(TUrlParts& parts) {
    parts = TUrlParts{};
    return false;
}

}  // namespace

// Decodes %XX only when two hex digits follow, so "a%20b" gives "a b", while "%zz" and a trailing
// "%4" are copied unchanged.
std::string DecodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EncodeExtraInfo(std::string_view extra) {
    return Encode(extra, "");
}

// "?" is escaped as well, so a path holding one is not read back as the start of a query.
std::string EncodeUrlPath(std::string_view path) {
    return Encode(path, "?");
}

bool SplitUrl(std::string_view url, TUrlParts& parts) {
    parts = TUrlParts{};
    std::string full(url);
    // A URL without a scheme is taken as http.
    if (full.find("://") == std::string::npos) {
        full = "http://" + full;
    }
    const std::size_t schemeEnd = full.find("://");
    const std::string scheme = LowerCase(full.substr(0, schemeEnd));
    // The scheme must be 1 to 32 letters, digits, '+', '-' or '.'.
    if (scheme.empty() || scheme.size() > kSchemeLimit ||
        !std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return Fail(parts);
    }
    const std::string rest = full.substr(schemeEnd + 3);
    // The authority ends at the first '/', '?' or '#'. The path runs to the next '?' or '#', and
    // ExtraInfo keeps that separator, so "h/a?x=1" gives path "/a" and extra "?x=1".
    const std::size_t pathStart = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, pathStart);
    const std::string tail = pathStart == std::string::npos ? "" : rest.substr(pathStart);
    const std::size_t extraStart = tail.find_first_of("?#");
    const std::string path = tail.substr(0, extraStart);
    const std::string extra = extraStart == std::string::npos ? "" : tail.substr(extraStart);

    std::string hostPort = authority;
    std::string user;
    std::string password;
    // The last '@' ends the credentials, so an '@' inside a password stays in it; user and
    // password are split at the first ':'.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        const std::size_t colon = credentials.find(':');
        user = credentials.substr(0, colon);
        password = colon == std::string::npos ? "" : credentials.substr(colon + 1);
    }
    std::string host = hostPort;
    int port = DefaultPort(scheme);
    // A port colon must come after any ']', so "[::1]:8080" yields host "[::1]" and port 8080,
    // while "[::1]" keeps the default port.
    const std::size_t bracketEnd = hostPort.rfind(']');
    const std::size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos && (bracketEnd == std::string::npos || colon > bracketEnd)) {
        host = hostPort.substr(0, colon);
        const std::string digits = hostPort.substr(colon + 1);
        // An empty port, as in "h:", keeps the scheme's default. Otherwise every character must
        // parse as a digit and the value must lie in 0..65535.
        if (!digits.empty()) {
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), port);
            if (error != std::errc() || end != digits.data() + digits.size() || port < 0 ||
                port > 65535) {
                return Fail(parts);
            }
        }
    }
    parts.Scheme = scheme;
    parts.HostName = DecodeEscapes(host);
    parts.Port = port;
    parts.UserName = DecodeEscapes(user);
    parts.Password = DecodeEscapes(password);
    parts.UrlPath = DecodeEscapes(path);
    parts.ExtraInfo = DecodeEscapes(extra);
    // Only file URLs may have an empty host.
    if ((parts.HostName.empty() && scheme != "file") || parts.HostName.size() > kHostLimit ||
        parts.UserName.size() > kUserLimit || parts.Password.size() > kPasswordLimit ||
        parts.UrlPath.size() > kPathLimit || parts.ExtraInfo.size() > kExtraLimit) {
        return Fail(parts);
    }
    return true;
}

}  // namespace mw
