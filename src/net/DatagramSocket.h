#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The presence channel's UDP socket: a QUdpSocket, watched by the event loop of the thread
// that made it. Qt Network, with what it links (Kerberos, GSSAPI, the proxy library), lives
// in a module of its own (zumalo-udp.so beside the program, UdpSocketModule.cpp) that is
// loaded when the first channel starts, after the login: the login dialog shows without it.
class DatagramSocket
{
public:
    // Where a datagram came from; ip in host byte order.
    struct Source
    {
        std::uint32_t ip = 0;
        bool isIpv4 = false;
        std::uint16_t port = 0;
    };

    virtual ~DatagramSocket() = default;

    // Takes fd, an IPv4 datagram socket that need not be bound yet, and watches it:
    // onReadable runs whenever datagrams wait. False when it cannot (ErrorString says why);
    // fd then stays the caller's.
    virtual bool Adopt(int fd, std::function<void()> onReadable) = 0;
    // Adopted and not closed.
    virtual bool IsOpen() const = 0;
    virtual int Descriptor() const = 0;
    virtual bool HasPendingDatagrams() const = 0;
    // The size of the next waiting datagram, -1 when none waits.
    virtual std::int64_t PendingDatagramSize() const = 0;
    // Reads the next datagram into data (the rest of a longer one is lost); its size, or -1.
    virtual std::int64_t ReadDatagram(char* data, std::int64_t capacity, Source& from) = 0;
    // Sends one datagram to ip (host byte order) and port; the bytes sent, or -1.
    virtual std::int64_t WriteDatagram(const char* data, std::int64_t size, std::uint32_t ip,
                                       std::uint16_t port) = 0;
    virtual void Close() = 0;
    virtual QString ErrorString() const = 0;
};

// A new socket made by the module, which is loaded at the first call and stays loaded.
// Nothing when the module cannot be loaded; error then says why.
std::unique_ptr<DatagramSocket> MakeDatagramSocket(std::string& error);

// What the module exports: a new socket, made and deleted with the module's own code.
extern "C" {
using CreateDatagramSocketFunction = DatagramSocket* (*)();
}
inline constexpr const char* CreateDatagramSocketSymbol = "zumalo_create_datagram_socket";
inline constexpr const char* DatagramSocketModuleFile = "zumalo-udp.so";
