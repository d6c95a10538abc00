// The HTTP helper processes behind HttpGet, against a web server on loopback: a helper that
// was killed is replaced without the request failing, helpers are ended and reaped after
// their idle time, and threads asking at once each get their answer.

#include "net/Http.h"

#include "NetKinds.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The helpers this process started that still run; with ended, also those that have ended
// and wait to be reaped.
std::set<pid_t> Helpers(bool ended = false)
{
    std::set<pid_t> helpers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(zumalo-http)") == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2
            && parent == ::getpid() && (ended || state != 'Z'))
            helpers.insert(static_cast<pid_t>(std::stol(line)));
    }
    return helpers;
}

class HttpHelper : public testing::Test
{
protected:
    void SetUp() override { m_server.Serve("/page", "hello"); }
    std::string Url() const { return "http://" + m_server.Host() + "/page"; }

    TestHttpServer m_server;
};

TEST_F(HttpHelper, AKilledHelperIsReplacedWithoutFailingTheNextRequest)
{
    ASSERT_TRUE(HttpGet(Url()).ok);
    const std::set<pid_t> before = Helpers();
    ASSERT_EQ(before.size(), 1u);
    ::kill(*before.begin(), SIGKILL);

    const HttpResult again = HttpGet(Url());
    EXPECT_EQ(again.outcome, HttpResult::Outcome::Ok) << again.error;
    EXPECT_EQ(again.body, "hello");
    const std::set<pid_t> after = Helpers();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(*after.begin(), *before.begin());
}

TEST_F(HttpHelper, IsEndedAndReapedWhenIdleAndTheNextRequestStartsAnother)
{
    ASSERT_TRUE(HttpGet(Url()).ok);
    ASSERT_EQ(Helpers().size(), 1u);
    // A helper is ended 2 s after its last transfer; a bound for a loaded machine, not a
    // measure.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!Helpers(true).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Helpers(true).empty()) << "an idle helper still runs or was not reaped";

    EXPECT_TRUE(HttpGet(Url()).ok);
}

TEST_F(HttpHelper, AHelperHoldsNoDescriptorOfTheProgramsButItsSocket)
{
    // Opened without close-on-exec, as some libraries open theirs.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    for (const pid_t helper : Helpers())
        ::kill(helper, SIGKILL);
    ASSERT_TRUE(HttpGet(Url()).ok); // by a helper started now
    const std::set<pid_t> helpers = Helpers();
    ASSERT_EQ(helpers.size(), 1u);

    std::set<std::string> open;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(*helpers.begin()) + "/fd"))
        open.insert(entry.path().filename().string());
    ::close(inherited);
    EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"}));
}

TEST_F(HttpHelper, ThreadsAskingAtOnceEachGetTheirAnswer)
{
    m_server.Serve("/slow", TestHttpServer::Page{200, "slow", 200ms});
    constexpr int Threads = 4;
    constexpr int Requests = 3;
    std::vector<std::thread> threads;
    std::vector<int> answered(Threads, 0);
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < Requests; ++i) {
                const HttpResult got = HttpGet("http://" + m_server.Host() + "/slow");
                if (got.ok && got.body == "slow")
                    ++answered[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(answered[static_cast<std::size_t>(t)], Requests) << "thread " << t;
    EXPECT_LE(Helpers().size(), static_cast<std::size_t>(Threads));
}

} // namespace
