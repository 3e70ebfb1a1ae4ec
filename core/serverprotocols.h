#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <optional>

// The remote console a server speaks.
enum class ConsoleProtocol {
    Udp, // the challenge exchange of GoldSrc servers
    Tcp, // the TCP protocol of Source servers
};

// Which protocol each server (address and port) spoke, for the program's run: a session opened
// with a server it knows goes straight to that protocol, without finding it out again. The saved
// servers may fill it from what they keep.
class ServerProtocols
{
public:
    // The one store of the program's run.
    static ServerProtocols &OfThisRun();

    std::optional<ConsoleProtocol> Spoken(const QHostAddress &address, quint16 port) const;
    void Remember(const QHostAddress &address, quint16 port, ConsoleProtocol protocol);
    // What was known no longer holds (nothing answered): the next session finds out again.
    void Forget(const QHostAddress &address, quint16 port);

private:
    static QString Key(const QHostAddress &address, quint16 port);

    QHash<QString, ConsoleProtocol> m_spoken;
};
