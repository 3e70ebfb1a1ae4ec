#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

// A small stand-in for a dedicated server: it answers challenge requests and remote-console
// commands on 127.0.0.1 in the byte layouts a real server uses.
struct PracticeServerOptions {
    quint16 port = 0; // 0: the system picks one
    QByteArray password;
    int players = 3;
    bool printHeader = false; // false: replies open with 'l', as real servers do; true: "print" LF
};

class PracticeServer : public QObject
{
    Q_OBJECT

public:
    explicit PracticeServer(PracticeServerOptions options, QObject *parent = nullptr);

    bool Start();
    quint16 Port() const { return m_socket.localPort(); }
    void SetPlayers(int players) { m_options.players = players; }
    void SetPassword(const QByteArray &password) { m_options.password = password; }

    // The challenge number handed to a client address (0 before it asked for one).
    quint32 ChallengeFor(const QHostAddress &client) const;
    // The commands accepted so far (right challenge and password), in arrival order.
    QList<QByteArray> AcceptedCommands() const { return m_accepted; }
    // Every datagram received, as it arrived.
    QList<QByteArray> ReceivedDatagrams() const { return m_received; }

signals:
    void DatagramReceived(const QByteArray &datagram);

private:
    void ReadPendingDatagrams();
    void Answer(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort);
    void AnswerCommand(const QByteArray &request, const QHostAddress &client, quint16 clientPort);
    QList<QByteArray> RunCommand(const QByteArray &command);
    void SendPrint(const QByteArray &text, const QHostAddress &client, quint16 clientPort);
    void Send(const QByteArray &datagram, const QHostAddress &client, quint16 clientPort);

    PracticeServerOptions m_options;
    QUdpSocket m_socket;
    QHash<QString, quint32> m_challenges;
    QList<std::pair<QByteArray, QByteArray>> m_cvars;
    QList<QByteArray> m_accepted;
    QList<QByteArray> m_received;
    qint32 m_splitSequence = 1000;
};

// The text a server prints for `users` and `status` with the given number of players.
QByteArray PracticeUsersText(int players);
QByteArray PracticeStatusText(int players, quint16 port);
// Splits text into the print datagrams a server sends: a new one whenever the text would pass
// 1399 bytes, at line ends.
QList<QByteArray> SplitIntoPrintTexts(const QByteArray &text, qsizetype firstLimit = 1399);
