/*
 * Holds one datagram and a copy of its endpoints; Replace restarts at the first endpoint, and Next
 * hands out consecutive slices until Empty.
 */
#include "LaterSends.h"

#include <algorithm>

void LaterSends::Replace(std::string_view datagram, std::span<const Endpoint> to)
{
    m_datagram.assign(datagram);
    m_to.assign(to.begin(), to.end());
    m_next = 0;
}

LaterSends::Slice LaterSends::Next(std::size_t max)
{
    const std::size_t count = std::min(max, m_to.size() - m_next);
    const Slice slice{m_datagram, std::span<const Endpoint>(m_to).subspan(m_next, count)};
    m_next += count;
    return slice;
}
