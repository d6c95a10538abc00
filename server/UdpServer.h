#pragma once

#include "LaterSends.h"
#include "PresenceService.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The presence service's socket: one thread polls one UDP socket, takes datagrams in
// batches (recvmmsg) and sends each delivery to all its endpoints in batches (sendmmsg).
// A delivery to many endpoints is shared with a helper thread: on loopback the sender pays
// for the receiver's side too, and a relay to every client is the service's one big cost.
class UdpServer
{
public:
    UdpServer() = default;
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Binds address:port (port 0: any free port); false with error filled on failure.
    bool Bind(const std::string& address, std::uint16_t port, std::string& error);
    std::uint16_t Port() const;

    // Also serves the operator's socket (AdminSocket.h) in the loop; the server owns fd.
    void SetAdminSocket(int fd) { m_admin = fd; }

    // Runs the loop until Stop(); the service is used from this thread only.
    void Run(PresenceService& service);
    // Safe from any thread.
    void Stop();

    // Sends one datagram to many endpoints through the bound socket.
    void Send(std::string_view datagram, std::span<const Endpoint> to);
    // The same for a delivery that may wait (LaterSends): it goes out from Run's thread, a
    // slice at a time whenever no datagram waits to be read; a newer one replaces the rest.
    // Called from Run's thread only.
    void SendLater(std::string_view datagram, std::span<const Endpoint> to);

    // A waiting delivery goes out this many endpoints at a time.
    static constexpr std::size_t LaterSlice = 128;

    // Deliveries to at least this many endpoints are shared with the helper thread, in
    // pieces of ShareChunk endpoints that either thread takes as it comes free.
    static constexpr std::size_t SplitAt = 512;
    static constexpr std::size_t ShareChunk = 128;

private:
    // True for a source that is this socket itself: a datagram from it, forged or looped
    // back, would make the service talk to itself.
    bool IsSelf(const Endpoint& from) const;
    void SendRange(std::string_view datagram, std::span<const Endpoint> to);
    // Sends the shared delivery's pieces until none is left.
    void SendChunks(std::string_view datagram, std::span<const Endpoint> to);
    void Helper();
    void ServeAdmin(PresenceService& service);

    int m_socket = -1;
    int m_admin = -1;
    int m_wake = -1;                  // eventfd that ends Run
    std::uint32_t m_boundAddress = 0; // host order; 0 when bound to every address
    std::uint16_t m_boundPort = 0;
    std::vector<std::uint32_t> m_localAddresses; // of this machine, when bound to all
    LaterSends m_later;

    // One shared delivery at a time. The helper joins it only while it is open, and Send
    // waits only for a helper that has joined: a helper that wakes late (a busy or idle core)
    // finds the pieces taken, and Send's thread has sent them all meanwhile.
    std::thread m_helper;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string_view m_jobDatagram;
    std::span<const Endpoint> m_jobTo;
    std::atomic<std::size_t> m_nextChunk{0}; // the first endpoint not yet taken
    std::uint64_t m_job = 0;                 // counts the shared deliveries
    bool m_jobOpen = false;
    bool m_helperBusy = false;
    bool m_quit = false;
};
