/*
 * Remembers, in memory only, which protocol an address and port spoke, in one store made on first
 * use. Lookup, insertion and removal share Key, so an entry made under either form of an IPv4
 * address is found under the other.
 */
#include "serverprotocols.h"

ServerProtocols &ServerProtocols::OfThisRun()
{
    static ServerProtocols store;
    return store;
}

std::optional<ConsoleProtocol> ServerProtocols::Spoken(const QHostAddress &address, quint16 port) const
{
    const auto found = m_spoken.constFind(Key(address, port));
    if (found == m_spoken.constEnd())
        return std::nullopt;
    return *found;
}

void ServerProtocols::Remember(const QHostAddress &address, quint16 port, ConsoleProtocol protocol)
{
    // A protocol remembered later replaces the earlier one.
    m_spoken.insert(Key(address, port), protocol);
}

void ServerProtocols::Forget(const QHostAddress &address, quint16 port)
{
    m_spoken.remove(Key(address, port));
}

// An IPv4 address given as IPv6 (::ffff:a.b.c.d) names the same server.
QString ServerProtocols::Key(const QHostAddress &address, quint16 port)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4).toString() : address.toString()) + QLatin1Char(':') + QString::number(port);
}
