#pragma once

#include "PresenceService.h" // Endpoint

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one delivery that may wait: the online list, which refreshes and repairs and is never
// urgent. The socket's loop sends it a slice at a time between rounds of input, so that a chat
// line's relay never queues behind a list to thousands of clients. A newer list replaces what
// is left of an older one: everyone the older one was still owed to is owed the newer one.
class LaterSends
{
public:
    struct Slice
    {
        std::string_view datagram;
        std::span<const Endpoint> to;
    };

    // Replaces whatever was left with datagram to every endpoint of to.
    void Replace(std::string_view datagram, std::span<const Endpoint> to);
    bool Empty() const { return m_next == m_to.size(); }
    // The next at most max endpoints, taken off; valid until the next Replace or Next.
    Slice Next(std::size_t max);

private:
    std::string m_datagram;
    std::vector<Endpoint> m_to;
    std::size_t m_next = 0;
};
