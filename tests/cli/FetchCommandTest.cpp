/*
 * Runs the CLI's fetch subcommand against a local HTTP server held in this process, whose paths
 * and query values shape each answer: a body size, redirect hops, a status code, a cut, a missing
 * length, a stall. The body goes to standard output, or to the -o file, and event lines go to
 * standard error. The exit code is 0 on success, 1 for a failed transfer and 2 for a usage error.
 * Bodies are compared with test::BodyBytes(offset, length), the server's known content, so any
 * prefix can be checked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace mw {
namespace {

using test::LocalHttpServer;

// Holding a reference makes the server start when the test binary initialises rather than inside a
// test.
[[maybe_unused]] const LocalHttpServer& g_servers = LocalHttpServer::Instance();

test::ProcessResult Fetch(std::vector<std::string> args) {
    args.insert(args.begin(), {MW_CLI, "fetch"});
    return test::RunProcess(args);
}

std::string Url(const std::string& path) {
    return LocalHttpServer::Instance().Url(path);
}

TEST(Fetch, EventLinesAndExitStatus) {
    struct Case {
        std::string Path;
        std::vector<std::string> Extra;
        int ExitCode;
        std::string Err;
        std::string Out;
    };
    // ClosedPort is a port with nothing listening, so connecting there fails with "Host
    // unreachable".
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::Instance().ClosedPort()) + "/";
    // Redirects are reported hop by hop (hops=2 goes to hops=1, then to the body). A cut after
    // 4000 of 10000 bytes still writes those 4000 bytes and exits 1. The right credentials get the
    // 7-byte body "welcome".
    const Case cases[] = {
        {"/body?size=5000", {}, 0, "Done: 5000 bytes\n", test::BodyBytes(0, 5000)},
        {"/redirect?hops=2",
         {},
         0,
         "Redirected: " + Url("/redirect?hops=1") + "\nRedirected: " + Url("/body?size=100") +
             "\nDone: 100 bytes\n",
         test::BodyBytes(0, 100)},
        {"/status?code=404", {}, 1, "HTTP error: 404\n", ""},
        // Standard output takes the body as it comes, the part before a cut too.
        {"/cut?size=10000&sent=4000",
         {},
         1,
         "Connection lost: 4000 of 10000 bytes\n",
         test::BodyBytes(0, 4000)},
        {"/auth", {"--user", "user:secret"}, 0, "Done: 7 bytes\n", "welcome"},
        {"/auth", {"--user", "user:wrong"}, 1, "HTTP error: 401\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.Extra;
        args.push_back(Url(c.Path));
        const test::ProcessResult result = Fetch(args);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Path << result.Err;
        EXPECT_EQ(result.Err, c.Err) << c.Path;
        // The bodies are compared with == inside EXPECT_TRUE, so a mismatch does not print a large
        // binary body.
        EXPECT_TRUE(result.Out == c.Out) << c.Path;
    }
    const test::ProcessResult unreachable = Fetch({closed});
    EXPECT_EQ(unreachable.ExitCode, 1);
    // rfind with position 0 equals 0 only when the error starts with that text.
    EXPECT_EQ(unreachable.Err.rfind("Host unreachable", 0), 0U) << unreachable.Err;
}

TEST(Fetch, HeadersAndOutputFile) {
    test::TempDir dir;
    const test::ProcessResult echo =
        Fetch({"--header", "X-Test: one", "--header", "X-Other: two", Url("/echo")});
    EXPECT_EQ(echo.ExitCode, 0);
    EXPECT_NE(echo.Out.find("X-Other: two\nX-Test: one\n"), std::string::npos) << echo.Out;

    // A chunked body of 30000 bytes goes to the file, so standard output stays empty while the
    // Done line still goes to standard error.
    const test::ProcessResult toFile =
        Fetch({"-o", dir.File("out.bin"), Url("/chunked?size=30000")});
    EXPECT_EQ(toFile.ExitCode, 0) << toFile.Err;
    EXPECT_EQ(toFile.Out, "");
    EXPECT_EQ(toFile.Err, "Done: 30000 bytes\n");
    EXPECT_TRUE(test::ReadTextFile(dir.File("out.bin")) == test::BodyBytes(0, 30000));

    // The error names the program and the system's reason text.
    const test::ProcessResult badFolder = Fetch({"-o", "/nonexistent-folder/x", Url("/body")});
    EXPECT_EQ(badFolder.ExitCode, 1);
    EXPECT_EQ(badFolder.Err,
              "mediawizard-cli: cannot write /nonexistent-folder/x: No such file or directory\n");
}

TEST(Fetch, ResumeContinuesAPartialFile) {
    struct Case {
        const char* Name;
        std::string Existing;
        const char* Path;
    };
    // Whatever is already there — a matching prefix, other bytes, no file, more bytes than the
    // remote has, or a server that ignores Range — the result must be exactly the 400000-byte
    // body.
    const Case cases[] = {
        {"the start of the body", test::BodyBytes(0, 123457), "/body?size=400000"},
        {"other bytes", std::string(123457, 'z'), "/body?size=400000"},
        {"no file yet", "", "/body?size=400000"},
        {"more than the remote file", test::BodyBytes(0, 700000), "/body?size=400000"},
        {"a server that ignores ranges", test::BodyBytes(0, 300000), "/norange?size=400000"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.File("part.bin");
        if (!c.Existing.empty()) {
            test::WriteTextFile(path, c.Existing);
        }
        const test::ProcessResult result = Fetch({"-o", path, "--resume", Url(c.Path)});
        EXPECT_EQ(result.ExitCode, 0) << c.Name << result.Err;
        EXPECT_EQ(result.Err, "Done: 400000 bytes\n") << c.Name;
        EXPECT_TRUE(test::ReadTextFile(path) == test::BodyBytes(0, 400000)) << c.Name;
    }
    // A part of the body that nobody asked for is no body.
    test::TempDir dir;
    const std::string path = dir.File("part.bin");
    // Without --resume the server still answers 206. That is treated as a failure, and no file is
    // created.
    const test::ProcessResult unasked = Fetch({"-o", path, Url("/unasked206?size=400000")});
    EXPECT_EQ(unasked.ExitCode, 1) << unasked.Err;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The body reaches its place whole or not at all: a file that cannot be written fails before
// anything is fetched, a failed transfer leaves the file that was there as it was, and a
// body without a length goes to standard output as it comes, without being held in memory.
TEST(Fetch, OutputsAreWholeOrUntouchedAndStreamed) {
    test::TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    // /stream keeps sending, so failing within 3 s shows the unwritable path is caught before
    // fetching.
    const test::ProcessResult unwritable =
        Fetch({"-o", dir.File("missing/body.bin"), Url("/stream")});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_NE(unwritable.Err.find("cannot write"), std::string::npos) << unwritable.Err;
    EXPECT_EQ(unwritable.Out, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    const std::string kept = dir.File("kept.bin");
    test::WriteTextFile(kept, "the old file");
    // Both a cut and a 404 leave the old content in place.
    for (const char* path : {"/cut?size=100000&sent=50000", "/status?code=404"}) {
        const test::ProcessResult failed = Fetch({"-o", kept, Url(path)});
        EXPECT_EQ(failed.ExitCode, 1) << path;
        EXPECT_EQ(test::ReadTextFile(kept), "the old file") << path;
    }
    const test::ProcessResult replaced = Fetch({"-o", kept, Url("/body?size=5000")});
    EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err;
    EXPECT_TRUE(test::ReadTextFile(kept) == test::BodyBytes(0, 5000));
    // No temporary file is left beside the result.
    EXPECT_EQ(test::FolderNames(dir.Path()), std::vector<std::string>{"kept.bin"});

    // 200 MiB is 209715200 bytes.
    constexpr std::int64_t kSize = 200 << 20;
    const test::ProcessResult streamed =
        test::RunProcess({"sh", "-c", "/usr/bin/time -f %M \"$0\" fetch \"$1\" | wc -c", MW_CLI,
                          Url("/nolength?size=" + std::to_string(kSize))});
    EXPECT_EQ(std::stoll(streamed.Out), kSize);
    // Searching from size-2 skips the trailing newline, so this takes time's last line.
    const std::string peak =
        streamed.Err.substr(streamed.Err.rfind('\n', streamed.Err.size() - 2) + 1);
    // The peak must stay under 64 MiB (64*1024 KB), far below the 200 MiB body, so the body was
    // never held whole.
    EXPECT_LT(std::stoll(peak), 64 * 1024) << streamed.Err;
}

// A server that accepts and stays silent, one that sends its headers and no body, and one
// that drips a byte every two seconds each fail the transfer once the limit has passed.
TEST(Fetch, StalledServersFailAfterTheTimeout) {
    struct Case {
        const char* Path;
        const char* Event;
    };
    // The ms values outlast the 6 s limit below, so finishing sooner shows the 2 s timeout ended
    // the transfer. headersonly promises 1000 bytes and sends none.
    const Case cases[] = {{"/silent?ms=8000", "Host unreachable"},
                          {"/headersonly?ms=8000", "Connection lost: 0 of 1000 bytes"},
                          {"/drip?every=1500&ms=9000", "Connection lost"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const auto started = std::chrono::steady_clock::now();
        const test::ProcessResult result = Fetch({"--timeout", "2", Url(c.Path)});
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Err.find(c.Event), std::string::npos) << result.Err;
        EXPECT_GE(took, std::chrono::milliseconds(1500));
        EXPECT_LT(took, std::chrono::seconds(6));
    }
}

TEST(Fetch, UsageAndHelp) {
    // No URL, --resume without -o, --user without a colon, -o without a value, an unknown option,
    // two URLs, and a zero or non-numeric timeout must each exit 2 with the usage text.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"--resume", Url("/body")},
        {"--user", "nocolon", Url("/body")},
        {"-o"},
        {"--bogus", Url("/body")},
        {Url("/body"), Url("/body")},
        {"--timeout", "0", Url("/body")},
        {"--timeout", "soon", Url("/body")},
    };
    for (const auto& args : wrong) {
        const test::ProcessResult result = Fetch(args);
        // The first argument is printed to tell the cases apart.
        EXPECT_EQ(result.ExitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(result.Err.find("usage: mediawizard-cli fetch"), std::string::npos) << result.Err;
    }
    const test::ProcessResult help = Fetch({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("usage: mediawizard-cli fetch [-o FILE] [--resume]", 0), 0U)
        << help.Out;
}

TEST(Fetch, InterruptAbortsSoftlyAndKeepsThePartialFile) {
    test::TempDir dir;
    const std::string path = dir.File("stream.bin");
    const std::string errPath = dir.File("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's standard error goes to err.txt, so the one event line can be checked.
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        const std::string url = Url("/stream");
        execl(MW_CLI, MW_CLI, "fetch", "-o", path.c_str(), url.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The body is written beside its final name until the transfer ends.
    const auto received = [&dir] {
        std::uintmax_t most = 0;
        for (const std::string& name : test::FolderNames(dir.Path())) {
            if (name != "err.txt") {
                most = std::max(most, std::filesystem::file_size(dir.File(name)));
            }
        }
        return most;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until at least 8192 bytes have arrived, with a 30 s bound.
    while (received() < 8192 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(test::ReadTextFile(errPath), "Aborted\n");
    const std::string kept = test::ReadTextFile(path);
    EXPECT_GE(kept.size(), 8192U);
    // After the interrupt the file under its final name holds an exact prefix of the body.
    EXPECT_TRUE(kept == test::BodyBytes(0, static_cast<std::int64_t>(kept.size())));
}

}  // namespace
}  // namespace mw
