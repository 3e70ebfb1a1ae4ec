#pragma once

#include "splitreassembly.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

// The one UDP endpoint a main window owns. Only datagrams from the remote host and port reach
// the window; split replies are joined before they do.
class DatagramEndpoint : public QObject
{
    Q_OBJECT

public:
    explicit DatagramEndpoint(QObject *parent = nullptr);

    // Takes a literal IPv4 or IPv6 address. A name is looked up before, without blocking
    // (ServerLookup), and given with SetRemoteAddress. Returns false when the text is no address;
    // later sends then go nowhere.
    bool SetRemoteHost(const QString &host);
    // The address a name given as host was found to have.
    void SetRemoteAddress(const QHostAddress &address, const QString &host);
    void SetRemotePort(qint32 port);
    QString RemoteHost() const { return m_remoteHostText; }
    qint32 RemotePort() const { return m_remotePort; }
    QHostAddress RemoteAddress() const { return m_remoteAddress; }

    // Opens the endpoint on the given local port of all local addresses. When that port cannot
    // be had (privileged, or held by the other program), a port the system picks serves instead,
    // since the server answers whatever port a request came from. False only when no port at
    // all could be bound.
    bool Bind(quint16 localPort);

    // Datagrams handled in one pass of the event loop: under a flood, clicks and timers still get
    // their turn between passes, and the next pass follows them at once. A pass of 128 takes a
    // flood in with a third less work for each datagram than one of 64, and still lasts a few
    // milliseconds (the console shows a pass in its log at once).
    static constexpr int DatagramsPerPass = 128;

    // Sends one datagram to the remote host and port, reopening a closed endpoint first.
    bool SendData(const QByteArray &datagram);

    // The whole datagram that raised the DataArrival being handled.
    QByteArray GetData() const { return m_current; }

    void Close();
    // 0 when closed, non-zero when open.
    int State() const;

signals:
    void DataArrival(qint64 bytes);
    // A pass over the waiting datagrams (at most DatagramsPerPass of them, read in one turn of
    // the event loop) has ended after it raised DataArrival at least once. A window can gather what a pass
    // delivers and show it all at once here, before the event loop takes its next turn.
    void ArrivalsHandled();

private:
    void ReadPendingDatagrams();
    void ReadPass();
    bool IsFromRemote(const QHostAddress &sender, quint16 senderPort) const;
    void Deliver(const QByteArray &datagram);

    QUdpSocket m_socket{this}; // a child, so that tests may ask it which port it was given
    QString m_remoteHostText;
    QHostAddress m_remoteAddress;
    qint32 m_remotePort = 0;
    quint16 m_requestedPort = 0;
    bool m_passQueued = false; // a full pass left datagrams waiting: the next one is posted
    QByteArray m_buffer;       // what a read puts a datagram into
    QByteArray m_current;
    SplitReassembler m_splits;
};
