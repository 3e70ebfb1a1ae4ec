#pragma once

#include "sourcepacket.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

// A packet of the Source TCP protocol as the wire carries it, spelled out here rather than by
// the encoder the tests test.
QByteArray Wire(qint32 id, qint32 type, const QByteArray &body);

// The server side of a TCP exchange scripted by the test: it takes one connection at a time on
// 127.0.0.1 (the port given, 0: one the system picks), reads the client's packets and writes
// what the test gives it.
struct ScriptedTcpServer {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    SourcePacketReader reader;
    int connections = 0;

    explicit ScriptedTcpServer(quint16 port = 0);
    quint16 Port() const { return server.serverPort(); }

    // The client's next packet, or none within the time.
    std::optional<SourcePacket> Receive(int waitMs = 5000);
    void Write(const QByteArray &bytes);
    // The two packets a Source server answers a password with.
    void AnswerPassword(qint32 id);
};
