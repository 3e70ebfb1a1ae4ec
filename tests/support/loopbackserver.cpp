#include "loopbackserver.h"

#include "practiceserver.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QtTest>

LoopbackServer::LoopbackServer()
{
    BindUdpHoldingTcp(socket, heldTcpPort, 0);
}

quint16 LoopbackServer::HandOverTcpPort()
{
    heldTcpPort.close();
    return Port();
}

QByteArray LoopbackServer::Receive(int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!socket.hasPendingDatagrams() && clock.elapsed() < waitMs)
        QTest::qWait(10);
    if (!socket.hasPendingDatagrams())
        return {};
    const QNetworkDatagram datagram = socket.receiveDatagram();
    client = datagram.senderAddress();
    clientPort = static_cast<quint16>(datagram.senderPort());
    return datagram.data();
}

void LoopbackServer::Reply(const QByteArray &datagram)
{
    socket.writeDatagram(datagram, client, clientPort);
}
