// The delivery that may wait: it goes out in slices, and a newer one replaces what is left.
#include "LaterSends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<Endpoint> Endpoints(std::uint16_t count)
{
    std::vector<Endpoint> to;
    for (std::uint16_t port = 1; port <= count; ++port)
        to.push_back({0x7F000001, port});
    return to;
}

// Takes slices of at most max until nothing is left: "datagram:port" for each endpoint.
std::vector<std::string> Drain(LaterSends& later, std::size_t max)
{
    std::vector<std::string> out;
    while (!later.Empty()) {
        const LaterSends::Slice slice = later.Next(max);
        EXPECT_LE(slice.to.size(), max);
        EXPECT_FALSE(slice.to.empty());
        for (const Endpoint& e : slice.to)
            out.push_back(std::string(slice.datagram) + ":" + std::to_string(e.port));
    }
    return out;
}

} // namespace

TEST(LaterSends, SlicesCoverEveryEndpointOnceInOrder)
{
    for (const std::size_t max : {1u, 3u, 5u, 128u}) {
        SCOPED_TRACE(max);
        LaterSends later;
        EXPECT_TRUE(later.Empty());
        later.Replace("L", Endpoints(5));
        EXPECT_EQ(Drain(later, max), (std::vector<std::string>{"L:1", "L:2", "L:3", "L:4", "L:5"}));
    }
}

TEST(LaterSends, ANewerDeliveryReplacesWhatIsLeft)
{
    LaterSends later;
    later.Replace("old", Endpoints(4));
    std::vector<std::string> out;
    for (const Endpoint& e : later.Next(2).to)
        out.push_back("old:" + std::to_string(e.port));
    // The caller's buffer may go: the delivery keeps its own copy.
    std::string newer = "new";
    const std::vector<Endpoint> to = Endpoints(3);
    later.Replace(newer, to);
    newer = "xxx";
    for (const std::string& s : Drain(later, 2))
        out.push_back(s);
    EXPECT_EQ(out, (std::vector<std::string>{"old:1", "old:2", "new:1", "new:2", "new:3"}));

    later.Replace("none", {});
    EXPECT_TRUE(later.Empty());
}
