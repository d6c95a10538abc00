#include "net/HttpHelper.h"

#include "core/ProgramDir.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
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

// Ends a helper that is done with or no longer to be trusted, and reaps it.
void End(const Helper& helper)
{
    ::close(helper.socket);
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
    // both its end of the socket; dup2 leaves them open across the exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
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

// The helpers waiting for a request.
class IdleHelpers
{
public:
    ~IdleHelpers()
    {
        for (const Helper& helper : m_idle)
            End(helper);
    }

    // One that has not ended by itself, if there is one; those that have are reaped.
    std::optional<Helper> Take()
    {
        const std::lock_guard lock(m_mutex);
        while (!m_idle.empty()) {
            const Helper helper = m_idle.back();
            m_idle.pop_back();
            if (::waitpid(helper.pid, nullptr, WNOHANG) == 0)
                return helper;
            ::close(helper.socket);
        }
        return std::nullopt;
    }
    void Give(const Helper& helper)
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(helper);
    }

private:
    std::mutex m_mutex;
    std::vector<Helper> m_idle;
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
    // The body of at most maxBytes, and room for the other fields and the reason of a failure.
    constexpr std::size_t Fields = 1u << 20;
    const std::size_t maxAnswer =
        request.options.maxBytes > std::numeric_limits<std::size_t>::max() - Fields
        ? std::numeric_limits<std::size_t>::max()
        : request.options.maxBytes + Fields;
    // An idle helper may end just as a request goes to it: a reused one that closes before it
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
        End(*helper);
        if (read == FrameRead::Closed && reused)
            continue;
        return NoClient(read == FrameRead::Ok ? "the HTTP helper's answer is malformed"
                                              : "the HTTP helper ended without an answer");
    }
    return NoClient("the HTTP helper ended without an answer");
}
