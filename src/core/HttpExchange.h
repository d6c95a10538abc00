#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A GET as the program asks for it and its outcome, and their form on the socket between the
// program and the helper that makes the transfers (zumalo-http, src/fetcher/): each is a frame,
// its length in four bytes (little-endian) and then its fields.

struct HttpOptions
{
    long connectTimeoutSeconds = 5;
    long timeoutSeconds = 60; // 0: no total bound (a download; see the low-speed limit)
    // Gives up when fewer than lowSpeedBytes a second arrive for lowSpeedSeconds (0: never).
    long lowSpeedBytes = 0;
    long lowSpeedSeconds = 0;
    // A bound that grows with the size (0: none): gives up once more than graceSeconds plus
    // one second for every floorBytesPerSecond of the body have passed. The size is the
    // announced length, or what has arrived when none was announced, so a transfer ends
    // when its average pace falls below the floor after the grace.
    long floorBytesPerSecond = 0;
    long graceSeconds = 0;
    std::string userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    std::string accept = "text/html, */*";
    std::vector<std::string> extraHeaders; // whole header lines, "Name: value"
    std::size_t maxBytes = 256u << 20;     // a larger body is a failure, not an exhausted client
    // The body is wanted only up to maxBytes: reaching it ends the transfer, keeps the first
    // maxBytes bytes and is no failure.
    bool stopAtCapacity = false;
};

struct HttpResult
{
    enum class Outcome {
        Ok,         // a response below 400 arrived whole (or up to maxBytes, see stopAtCapacity)
        NoClient,   // no transfer could be made: the helper or its HTTP library is missing
        NoResponse, // no response: unknown host, refused, time-out before any answer, bad URL
        BrokenOff,  // a response began but its body did not arrive whole
        HttpError,  // a response of status 400 or above; its body is kept
        TooLarge,   // the body passed maxBytes
    };

    Outcome outcome = Outcome::NoClient;
    bool ok = false;   // outcome == Outcome::Ok
    long status = 0;   // 0 when no response arrived
    std::string body;  // also the body of an error response
    std::string error; // for an operator, never shown to the user
    // The program gave up on a transfer that was too slow: once connected, a time bound
    // (total, low speed or floor pace) ended it, not the server or the network.
    bool gaveUp = false;
};

struct HttpRequest
{
    std::string url;
    HttpOptions options;
};

inline constexpr std::size_t HttpFrameHeaderBytes = 4;
// The largest body a result frame carries, with room for its other fields: a larger maxBytes
// counts as this.
inline constexpr std::size_t HttpMaxBodyBytes = 0xfff00000u;

// A whole frame, its length first.
std::string EncodeHttpRequest(const HttpRequest& request);
std::string EncodeHttpResult(const HttpResult& result);
// The fields of a frame without its length; nothing when they do not make one.
std::optional<HttpRequest> DecodeHttpRequest(std::string_view fields);
std::optional<HttpResult> DecodeHttpResult(std::string_view fields);

// Writes a whole frame to a stream socket, without SIGPIPE when the other side is gone.
bool SendHttpFrame(int socket, std::string_view frame);
// Reads one frame's fields. Closed: the other side ended before the frame began; Broken: it
// ended within it, or the frame is longer than maxLength, or the socket failed.
enum class FrameRead {
    Ok,
    Closed,
    Broken
};
FrameRead ReceiveHttpFrame(int socket, std::size_t maxLength, std::string& fields);
