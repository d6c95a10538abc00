#include "net/HttpHelper.h"

#include "core/ProgramDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Helper
{
    pid_t pid = -1;
    int socket = -1;
};

// Ends a helper and reaps it. One that is done with ends at the end of its socket; one that
// is no longer to be trusted is killed.
void End(const Helper& helper, bool kill)
{
    ::close(helper.socket);
    if (kill)
        ::kill(helper.pid, SIGKILL);
    while (::waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) { }
}

std::optional<Helper> Start(std::string& error)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::string("cannot make the helper's socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The helper reads its requests from standard input and answers on standard output,
    // both its end of the socket; dup2 leaves them open across the exec. It gets nothing else
    // of ours: a descriptor a library opened without close-on-exec (the database's socket)
    // would stay open in the helper for as long as it runs.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string path = ProgramDir() + HttpHelperFile;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawnError != 0) {
        ::close(ends[0]);
        error = "cannot start " + path + ": " + std::strerror(spawnError);
        return std::nullopt;
    }
    return Helper{pid, ends[0]};
}

// The helpers waiting for a request. One that has waited IdleTime is ended by a thread that
// runs only while some wait, so that no helper, and no ended one waiting to be reaped,
// outlives a burst of transfers for long.
class IdleHelpers
{
public:
    static constexpr std::chrono::seconds IdleTime{2};

    ~IdleHelpers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_expiry.joinable())
            m_expiry.join();
        for (const Waiting& waiting : m_idle)
            End(waiting.helper, false);
    }

    // The one that waited least; a killed one shows itself when it is used.
    std::optional<Helper> Take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_idle.empty())
            return std::nullopt;
        const Helper helper = m_idle.back().helper;
        m_idle.pop_back();
        return helper;
    }

    void Give(const Helper& helper)
    {
        std::unique_lock lock(m_mutex);
        m_idle.push_back({helper, Clock::now()});
        if (!m_expiring) {
            if (m_expiry.joinable()) // it has ended, or is about to
                m_expiry.join();
            m_expiring = true;
            m_expiry = std::thread(&IdleHelpers::Expire, this);
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting
    {
        Helper helper;
        Clock::time_point since;
    };

    void Expire()
    {
        std::unique_lock lock(m_mutex);
        while (!m_idle.empty() && !m_stopping) {
            // The oldest is first: helpers are given back at the end and taken from there.
            const Clock::time_point due = m_idle.front().since + IdleTime;
            if (Clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            const Helper helper = m_idle.front().helper;
            m_idle.erase(m_idle.begin());
            lock.unlock();
            End(helper, false);
            lock.lock();
        }
        m_expiring = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Waiting> m_idle;
    std::thread m_expiry;
    bool m_expiring = false;
    bool m_stopping = false;
};

IdleHelpers& Idle()
{
    static IdleHelpers idle;
    return idle;
}

HttpResult NoClient(std::string error)
{
    HttpResult result;
    result.outcome = HttpResult::Outcome::NoClient;
    result.error = std::move(error);
    return result;
}

} // namespace

HttpResult RunHttpInHelper(const HttpRequest& request)
{
    const std::string frame = EncodeHttpRequest(request);
    // The body of at most maxBytes (the helper holds it to what a frame carries), and room
    // for the other fields and the reason of a failure.
    constexpr std::size_t Fields = 1u << 20;
    const std::size_t maxAnswer = std::min(request.options.maxBytes, HttpMaxBodyBytes) + Fields;
    // A helper may have been killed while it waited: a reused one that closes before it
    // answers is replaced by a new one, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<Helper> helper = Idle().Take();
        const bool reused = helper.has_value();
        if (!helper) {
            std::string error;
            helper = Start(error);
            if (!helper)
                return NoClient(error);
        }
        std::string fields;
        const FrameRead read = SendHttpFrame(helper->socket, frame)
            ? ReceiveHttpFrame(helper->socket, maxAnswer, fields)
            : FrameRead::Closed;
        if (read == FrameRead::Ok) {
            if (std::optional<HttpResult> result = DecodeHttpResult(fields)) {
                Idle().Give(*helper);
                return std::move(*result);
            }
        }
        End(*helper, true);
        if (read == FrameRead::Closed && reused)
            continue;
        return NoClient(read == FrameRead::Ok ? "the HTTP helper's answer is malformed"
                                              : "the HTTP helper ended without an answer");
    }
    return NoClient("the HTTP helper ended without an answer");
}
