/*
 * Encodes and decodes the request and result frames exchanged with the HTTP helper, and moves
 * whole frames over a stream socket. Writer writes four reserved bytes first, then each number as
 * eight little-endian bytes and each text as its eight-byte size followed by its bytes; Frame then
 * fills the reserved bytes with the length of the fields. Reader walks the same layout and fails
 * rather than read past the end. Each Decode reads the fields in exactly the order its Encode
 * wrote them, so the two must change together.
 */
#include "core/HttpExchange.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace {

class Writer
{
public:
    // Reserves the length header up front; Frame overwrites it once the size of the fields is
    // known.
    Writer() { m_bytes.resize(HttpFrameHeaderBytes); }

    void Number(std::int64_t value)
    {
        // Lowest byte first: 258 becomes 02 01 00 00 00 00 00 00.
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(
                static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
    }
    void Text(std::string_view text)
    {
        Number(static_cast<std::int64_t>(text.size()));
        m_bytes.append(text);
    }
    // The frame with its length in front.
    std::string Frame() &&
    {
        // The header counts only the fields, not itself: a frame with 20 field bytes starts 14 00
        // 00 00.
        const std::size_t length = m_bytes.size() - HttpFrameHeaderBytes;
        for (std::size_t i = 0; i < HttpFrameHeaderBytes; ++i)
            m_bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
        return std::move(m_bytes);
    }

private:
    std::string m_bytes;
};

class Reader
{
public:
    explicit Reader(std::string_view fields)
        : m_rest(fields)
    {
    }

    bool Number(std::int64_t& value)
    {
        if (m_rest.size() < 8)
            return false;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_rest[i])) << (8 * i);
        m_rest.remove_prefix(8);
        value = static_cast<std::int64_t>(v);
        return true;
    }
    template <typename Integer> bool Number(Integer& value)
    {
        std::int64_t v = 0;
        if (!Number(v))
            return false;
        value = static_cast<Integer>(v);
        return true;
    }
    bool Text(std::string& text)
    {
        std::int64_t size = 0;
        // A negative size, or one longer than what remains, marks the fields as malformed and
        // leaves the rest unread.
        if (!Number(size) || size < 0 || static_cast<std::uint64_t>(size) > m_rest.size())
            return false;
        text.assign(m_rest.substr(0, static_cast<std::size_t>(size)));
        m_rest.remove_prefix(static_cast<std::size_t>(size));
        return true;
    }
    // Both decoders require this after the last field, so trailing bytes make a frame invalid.
    bool AtEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

} // namespace

std::string EncodeHttpRequest(const HttpRequest& request)
{
    const HttpOptions& o = request.options;
    Writer w;
    w.Text(request.url);
    w.Number(o.connectTimeoutSeconds);
    w.Number(o.timeoutSeconds);
    w.Number(o.lowSpeedBytes);
    w.Number(o.lowSpeedSeconds);
    w.Number(o.floorBytesPerSecond);
    w.Number(o.graceSeconds);
    w.Text(o.userAgent);
    w.Text(o.accept);
    w.Number(static_cast<std::int64_t>(o.extraHeaders.size()));
    for (const std::string& line : o.extraHeaders)
        w.Text(line);
    w.Number(static_cast<std::int64_t>(o.maxBytes));
    w.Number(o.stopAtCapacity ? 1 : 0);
    return std::move(w).Frame();
}

std::optional<HttpRequest> DecodeHttpRequest(std::string_view fields)
{
    HttpRequest request;
    HttpOptions& o = request.options;
    Reader r(fields);
    std::int64_t headers = 0;
    std::int64_t stop = 0;
    // The header count is also capped by the size of the fields, so the resize below stays within
    // what the frame could hold, since each header needs at least eight bytes.
    if (!r.Text(request.url) || !r.Number(o.connectTimeoutSeconds) || !r.Number(o.timeoutSeconds)
        || !r.Number(o.lowSpeedBytes) || !r.Number(o.lowSpeedSeconds)
        || !r.Number(o.floorBytesPerSecond) || !r.Number(o.graceSeconds) || !r.Text(o.userAgent)
        || !r.Text(o.accept) || !r.Number(headers) || headers < 0
        || static_cast<std::size_t>(headers) > fields.size())
        return std::nullopt;
    o.extraHeaders.resize(static_cast<std::size_t>(headers));
    for (std::string& line : o.extraHeaders)
        if (!r.Text(line))
            return std::nullopt;
    if (!r.Number(o.maxBytes) || !r.Number(stop) || !r.AtEnd())
        return std::nullopt;
    o.stopAtCapacity = stop != 0;
    return request;
}

std::string EncodeHttpResult(const HttpResult& result)
{
    Writer w;
    // ok is not sent; DecodeHttpResult derives it from the outcome.
    w.Number(static_cast<std::int64_t>(result.outcome));
    w.Number(result.status);
    w.Text(result.body);
    w.Text(result.error);
    w.Number(result.gaveUp ? 1 : 0);
    return std::move(w).Frame();
}

std::optional<HttpResult> DecodeHttpResult(std::string_view fields)
{
    HttpResult result;
    Reader r(fields);
    std::int64_t outcome = 0;
    std::int64_t gaveUp = 0;
    // Outcomes outside Ok through TooLarge are rejected, so the cast below only yields a named
    // value; this relies on TooLarge staying last.
    if (!r.Number(outcome) || outcome < static_cast<std::int64_t>(HttpResult::Outcome::Ok)
        || outcome > static_cast<std::int64_t>(HttpResult::Outcome::TooLarge)
        || !r.Number(result.status) || !r.Text(result.body) || !r.Text(result.error)
        || !r.Number(gaveUp) || !r.AtEnd())
        return std::nullopt;
    result.outcome = static_cast<HttpResult::Outcome>(outcome);
    result.ok = result.outcome == HttpResult::Outcome::Ok;
    result.gaveUp = gaveUp != 0;
    return result;
}

bool SendHttpFrame(int socket, std::string_view frame)
{
    while (!frame.empty()) {
        const ssize_t sent = ::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL);
        // An interrupted send is retried; sending zero bytes counts as failure, so the loop cannot
        // spin.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        frame.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

namespace {

// Reads exactly size bytes; the number read before the stream ended or failed.
std::size_t ReadFully(int socket, char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(socket, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

FrameRead ReceiveHttpFrame(int socket, std::size_t maxLength, std::string& fields)
{
    unsigned char header[HttpFrameHeaderBytes];
    const std::size_t got = ReadFully(socket, reinterpret_cast<char*>(header), sizeof header);
    // No bytes at all before the end means the peer closed between frames, which the helper takes
    // as a normal end.
    if (got == 0)
        return FrameRead::Closed;
    if (got < sizeof header)
        return FrameRead::Broken;
    std::size_t length = 0;
    for (std::size_t i = 0; i < HttpFrameHeaderBytes; ++i)
        length |= static_cast<std::size_t>(header[i]) << (8 * i);
    // This is checked before the resize, so a corrupt header cannot make fields grow past
    // maxLength.
    if (length > maxLength)
        return FrameRead::Broken;
    fields.resize(length);
    // When the stream ends early, fields keeps the partial bytes; only Ok means they are complete.
    return ReadFully(socket, fields.data(), length) == length ? FrameRead::Ok : FrameRead::Broken;
}
