#include "scriptedtcpserver.h"

#include <QTest>
#include <QtEndian>

QByteArray Wire(qint32 id, qint32 type, const QByteArray &body)
{
    QByteArray bytes(12, '\0');
    qToLittleEndian<qint32>(static_cast<qint32>(body.size() + 10), bytes.data());
    qToLittleEndian<qint32>(id, bytes.data() + 4);
    qToLittleEndian<qint32>(type, bytes.data() + 8);
    return bytes + body + QByteArray(2, '\0');
}

ScriptedTcpServer::ScriptedTcpServer(quint16 port)
{
    server.listen(QHostAddress::LocalHost, port);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
        peer = server.nextPendingConnection();
        reader = SourcePacketReader();
        ++connections;
    });
}

std::optional<SourcePacket> ScriptedTcpServer::Receive(int waitMs)
{
    std::optional<SourcePacket> packet;
    (void)QTest::qWaitFor(
        [&] {
            if (peer)
                reader.Add(peer->readAll());
            packet = reader.Next();
            return packet.has_value();
        },
        waitMs);
    return packet;
}

void ScriptedTcpServer::Write(const QByteArray &bytes)
{
    peer->write(bytes);
    peer->flush();
}

void ScriptedTcpServer::AnswerPassword(qint32 id)
{
    Write(Wire(id == -1 ? 0 : id, SourcePacket::ResponseValue, {}) + Wire(id, SourcePacket::AuthResponse, {}));
}
