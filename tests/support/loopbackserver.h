#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>

// The server side of an exchange for tests that script the replies themselves: a socket on
// 127.0.0.1 and a port the system picks, answering whoever sent the last datagram. It takes no
// TCP, as a GoldSrc server: the TCP port of its number is held, so a client's TCP attempt is
// refused whatever else listens on the machine.
struct LoopbackServer {
    QUdpSocket socket;
    QTcpSocket heldTcpPort;
    QHostAddress client;
    quint16 clientPort = 0;

    LoopbackServer();
    quint16 Port() const { return socket.localPort(); }
    // Lets go of the TCP port of its number, for a TCP server of the test's own to listen there
    // at once, as a server of both protocols has them; its number.
    quint16 HandOverTcpPort();

    // The next datagram that arrives within the time (events keep flowing meanwhile), or an
    // empty one.
    QByteArray Receive(int waitMs = 5000);
    void Reply(const QByteArray &datagram);
};
