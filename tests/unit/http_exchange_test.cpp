// The frames between the program and its HTTP helper: every field comes back as it went, and
// what is not a whole frame is refused.

#include "core/HttpExchange.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts off the first HttpFrameHeaderBytes bytes of an encoded frame, since the decoders read only
// the fields that follow the header.
std::string Fields(const std::string& frame)
{
    return frame.substr(HttpFrameHeaderBytes);
}

TEST(HttpExchange, RequestsAndResultsComeBackAsTheyWent)
{
    HttpRequest request;
    // The url carries bytes above 0x7f and a space, so the codec must pass the url through as raw
    // bytes.
    request.url = "http://127.0.0.1:8081/\xc4\xe3 a";
    request.options.connectTimeoutSeconds = 3;
    // A zero timeout must come back as zero, not be lost or replaced on the way.
    request.options.timeoutSeconds = 0;
    request.options.lowSpeedBytes = 1024;
    request.options.lowSpeedSeconds = 30;
    request.options.floorBytesPerSecond = 2048;
    request.options.graceSeconds = 7;
    request.options.userAgent = "Bexl";
    request.options.accept = "*/*";
    request.options.extraHeaders = {"Pragma: no-cache", "Cache-Control: no-cache"};
    // Five times 2 to the 30th is more than 32 bits can hold, so maxBytes must survive at its full
    // width.
    request.options.maxBytes = std::size_t{5} << 30;
    request.options.stopAtCapacity = true;

    const std::optional<HttpRequest> back = DecodeHttpRequest(Fields(EncodeHttpRequest(request)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, request.url);
    EXPECT_EQ(back->options.connectTimeoutSeconds, 3);
    EXPECT_EQ(back->options.timeoutSeconds, 0);
    EXPECT_EQ(back->options.lowSpeedBytes, 1024);
    EXPECT_EQ(back->options.lowSpeedSeconds, 30);
    EXPECT_EQ(back->options.floorBytesPerSecond, 2048);
    EXPECT_EQ(back->options.graceSeconds, 7);
    EXPECT_EQ(back->options.userAgent, "Bexl");
    EXPECT_EQ(back->options.accept, "*/*");
    EXPECT_EQ(back->options.extraHeaders, request.options.extraHeaders);
    EXPECT_EQ(back->options.maxBytes, request.options.maxBytes);
    EXPECT_TRUE(back->options.stopAtCapacity);

    HttpResult result;
    result.outcome = HttpResult::Outcome::BrokenOff;
    result.status = 206;
    // The explicit length of 7 keeps the leading NUL byte and the 0xff byte, so the body must be
    // carried by its length, not read up to a terminator.
    result.body = std::string("\0\xff body", 7);
    result.error = "Transferred a partial file";
    result.gaveUp = true;
    const std::optional<HttpResult> answer = DecodeHttpResult(Fields(EncodeHttpResult(result)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, HttpResult::Outcome::BrokenOff);
    // ok is never set on the result, yet the answer reports it: false for BrokenOff here, and true
    // once the outcome is Ok below.
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->status, 206);
    EXPECT_EQ(answer->body, result.body);
    EXPECT_EQ(answer->error, result.error);
    EXPECT_TRUE(answer->gaveUp);

    result.outcome = HttpResult::Outcome::Ok;
    EXPECT_TRUE(DecodeHttpResult(Fields(EncodeHttpResult(result)))->ok);
}

TEST(HttpExchange, WhatIsNoWholeFrameIsRefused)
{
    HttpRequest request;
    request.url = "http://127.0.0.1/";
    const std::string requestFields = Fields(EncodeHttpRequest(request));
    HttpResult result;
    result.body = "body";
    const std::string resultFields = Fields(EncodeHttpResult(result));
    std::string outOfRange = resultFields;
    // The first byte of the result fields holds the outcome, so this change leaves every other
    // field whole.
    outOfRange[0] = 9; // no outcome has this number

    // The cases cover empty input, a frame missing its last bytes, a trailing extra byte, an
    // eight-byte url length far beyond the data, and an unknown outcome.
    const struct
    {
        const char* what;
        std::string fields;
        bool isRequest;
    } cases[] = {
        {"an empty request", "", true},
        {"a request cut short", requestFields.substr(0, requestFields.size() - 1), true},
        {"a request with more behind it", requestFields + "x", true},
        {"a request whose url claims more than there is",
         std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + requestFields.substr(8), true},
        {"an empty result", "", false},
        {"a result cut short", resultFields.substr(0, resultFields.size() - 3), false},
        {"a result of an unknown outcome", outOfRange, false},
    };
    for (const auto& c : cases) {
        // isRequest picks the decoder, because request and result fields share no layout.
        if (c.isRequest)
            EXPECT_FALSE(DecodeHttpRequest(c.fields)) << c.what;
        else
            EXPECT_FALSE(DecodeHttpResult(c.fields)) << c.what;
    }
}

} // namespace
