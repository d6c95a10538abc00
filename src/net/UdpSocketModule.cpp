// The module zumalo-udp.so: the presence channel's socket on Qt Network, loaded by
// MakeDatagramSocket when the first channel starts, so that the program maps Qt Network
// only from then on.
#include "net/DatagramSocket.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <utility>

namespace {

class QtDatagramSocket final : public DatagramSocket
{
public:
    bool Adopt(int fd, std::function<void()> onReadable) override
    {
        if (!m_socket.setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite))
            return false;
        m_onReadable = std::move(onReadable);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            // The handler may delete this socket: it runs from a copy.
            const std::function<void()> handler = m_onReadable;
            if (handler)
                handler();
        });
        return true;
    }
    bool IsOpen() const override { return m_socket.state() == QAbstractSocket::BoundState; }
    int Descriptor() const override { return static_cast<int>(m_socket.socketDescriptor()); }
    bool HasPendingDatagrams() const override { return m_socket.hasPendingDatagrams(); }
    std::int64_t PendingDatagramSize() const override { return m_socket.pendingDatagramSize(); }
    std::int64_t ReadDatagram(char* data, std::int64_t capacity, Source& from) override
    {
        QHostAddress address;
        quint16 port = 0;
        const qint64 got = m_socket.readDatagram(data, capacity, &address, &port);
        bool isIpv4 = false;
        from.ip = address.toIPv4Address(&isIpv4);
        from.isIpv4 = isIpv4;
        from.port = port;
        return got;
    }
    std::int64_t WriteDatagram(const char* data, std::int64_t size, std::uint32_t ip,
                               std::uint16_t port) override
    {
        return m_socket.writeDatagram(data, size, QHostAddress(ip), port);
    }
    void Close() override { m_socket.close(); }
    QString ErrorString() const override { return m_socket.errorString(); }

private:
    QUdpSocket m_socket;
    std::function<void()> m_onReadable;
};

} // namespace

// A C symbol that MakeDatagramSocket looks up by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" Q_DECL_EXPORT DatagramSocket* zumalo_create_datagram_socket()
{
    return new QtDatagramSocket;
}
