#include "endpoint.h"

#include "clock.h"

#include <QVariant>

namespace {

// Room for a burst of replies (a long cvarlist comes as many datagrams) while a handler runs.
constexpr int ReceiveBufferBytes = 1024 * 1024;
// Room for the largest datagram UDP carries: 65,507 bytes over IPv4, 65,527 over IPv6.
constexpr qsizetype LargestDatagram = 65536;

} // namespace

DatagramEndpoint::DatagramEndpoint(QObject *parent) : QObject(parent), m_buffer(LargestDatagram, Qt::Uninitialized)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &DatagramEndpoint::ReadPendingDatagrams);
}

bool DatagramEndpoint::SetRemoteHost(const QString &host)
{
    QHostAddress literal;
    SetRemoteAddress(literal.setAddress(host.trimmed()) ? literal : QHostAddress(), host);
    return !m_remoteAddress.isNull();
}

void DatagramEndpoint::SetRemoteAddress(const QHostAddress &address, const QString &host)
{
    m_remoteHostText = host;
    m_remoteAddress = address;
}

void DatagramEndpoint::SetRemotePort(qint32 port)
{
    m_remotePort = port;
}

bool DatagramEndpoint::Bind(quint16 localPort)
{
    Close();
    m_requestedPort = localPort;
    // Never share the port: two programs on one UDP port would split the replies between them.
    const auto mode = QAbstractSocket::DontShareAddress;
    if (!m_socket.bind(QHostAddress::Any, localPort, mode) && !m_socket.bind(QHostAddress::Any, 0, mode))
        return false;
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(ReceiveBufferBytes));
    return true;
}

bool DatagramEndpoint::SendData(const QByteArray &datagram)
{
    if (State() == 0 && !Bind(m_requestedPort))
        return false;
    if (m_remoteAddress.isNull() || m_remotePort <= 0 || m_remotePort > 65535)
        return false;
    return m_socket.writeDatagram(datagram, m_remoteAddress, static_cast<quint16>(m_remotePort)) == datagram.size();
}

void DatagramEndpoint::Close()
{
    m_socket.close();
    m_splits.Clear();
}

int DatagramEndpoint::State() const
{
    return m_socket.state() == QAbstractSocket::BoundState ? 1 : 0;
}

void DatagramEndpoint::ReadPendingDatagrams()
{
    // While a posted pass waits, the socket's reports are left unanswered: Qt then holds the next
    // report back until a read, so a flood cannot keep the system's message queue full.
    if (!m_passQueued)
        ReadPass();
}

// A pass that read its fill continues as a posted event rather than on the socket's next report.
// Windows delivers socket reports as window messages and serves posted events (the windows' own
// input among them) only once no message waits, so a flood read report by report would hold
// every click until it ended; a posted pass takes its turn with them, on every system.
void DatagramEndpoint::ReadPass()
{
    m_passQueued = false;
    // One report may stand for several datagrams. A handler may close the endpoint.
    // Each read goes straight into a buffer that holds the largest datagram, and the pass reads
    // until a read finds nothing (Qt reports that as a temporary error, which nothing here
    // listens to): asking first whether a datagram waits, or how long it is, would cost another
    // system call for every datagram of a flood.
    bool delivered = false;
    bool drained = false;
    for (int handled = 0; handled < DatagramsPerPass && m_socket.state() == QAbstractSocket::BoundState; ++handled) {
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = m_socket.readDatagram(m_buffer.data(), m_buffer.size(), &sender, &senderPort);
        if (size < 0) {
            drained = true; // nothing left, or a failed read: the next report tries again
            break;
        }
        if (!IsFromRemote(sender, senderPort))
            continue;
        const QByteArray datagram(m_buffer.constData(), size);
        if (!IsSplitFragment(datagram)) {
            Deliver(datagram);
            delivered = true;
        } else if (auto whole = m_splits.Add(datagram, Clock::Current().NowMs())) {
            Deliver(*whole);
            delivered = true;
        }
    }
    if (delivered)
        emit ArrivalsHandled();
    if (!drained && m_socket.state() == QAbstractSocket::BoundState) {
        m_passQueued = true;
        QMetaObject::invokeMethod(this, &DatagramEndpoint::ReadPass, Qt::QueuedConnection);
    }
}

bool DatagramEndpoint::IsFromRemote(const QHostAddress &sender, quint16 senderPort) const
{
    return senderPort == m_remotePort && sender.isEqual(m_remoteAddress, QHostAddress::TolerantConversion);
}

void DatagramEndpoint::Deliver(const QByteArray &datagram)
{
    // Qt never re-emits readyRead inside its own handler, so no arrival nests inside another
    // and one datagram held here serves GetData.
    m_current = datagram;
    emit DataArrival(datagram.size());
}
