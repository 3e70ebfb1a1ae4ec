#pragma once

#include "clock.h"
#include "remotesession.h"
#include "sourcepacket.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>

// The TCP remote console of Source-engine servers: the password once, in the first packet, then
// each command in a packet of its own, its output in as many as it needs. An empty packet sent
// right after a command comes back after its output: the end of the reply.
class SourceSession : public RemoteSession
{
    Q_OBJECT

public:
    // A reply past this is no remote console's: the session ends rather than hold it, or, for a
    // reader of the text as it comes, rather than show it.
    static constexpr qsizetype LongestReply = 16 * 1024 * 1024;
    // A packet begun that does not end in this time means the stream is not this protocol's.
    static constexpr int PacketWaitMs = 10000;
    // A reply whose end the server does not mirror ends after this long without a packet of it;
    // servers that spread a long output over time send its packets about half a second apart.
    static constexpr int UnmirroredReplyQuietMs = 2000;
    // Replies kept open at once; the oldest ends when another command would pass it.
    static constexpr qsizetype MostOpenReplies = 32;
    // Some servers of this packet format close the connection at a packet type they do not take,
    // the empty packet after a command among them. After a close with a command unanswered, the
    // session connects again and sends that packet alone: a close then means the server drops it,
    // and the session talks to it without one; an answer, or none in this time, that it does not.
    static constexpr int EndPacketTestMs = UnmirroredReplyQuietMs;

    explicit SourceSession(ReplyReading reading, QObject *parent = nullptr);
    // The socket goes before the session's QObject does: its last signals must find nobody.
    ~SourceSession() override;

    // The host is an address: a name is looked up by the session this one serves (OpenAt).
    OpenResult Open(const QString &host, quint16 port, const QString &password) override;
    // Connects to the address a name given as host was found to have. With the login held, the
    // password goes only once ReleaseLogin has been called, and ConnectionMade says the connection
    // is there.
    OpenResult OpenAt(const QString &host, const QHostAddress &address, quint16 port, const QString &password,
                      bool loginHeld = false);
    void ReleaseLogin();
    SendResult Send(QString command, QString password) override;
    SendResult CheckPassword(const QString &password) const override;
    void Close() override;
    bool IsOpen() const override;
    bool HasOpened() const override { return m_opened; }
    bool AwaitsReply() const override { return !m_replies.isEmpty() || !m_waiting.isEmpty(); }
    QString ServerName() const override { return m_serverName; }
    void SetSilenceSeconds(int seconds) override;
    void GuessProtocol(RconProtocol) override {}

    // How a session ended before any password was answered in it.
    enum class Unreached {
        NoConnection,       // refused, unreachable, or no answer from the system at all
        ClosedBeforeAnswer, // taken and closed before the answer: also what servers do to an address they ban
        NotThisProtocol,    // the server sent what this protocol never sends
    };
    Q_ENUM(Unreached)

    // Whether the server took the password: the session is then known to speak this protocol.
    bool Authenticated() const { return m_authenticated; }

signals:
    // The server answered the password: with true it took it.
    void AuthAnswered(bool accepted);
    // The connection was made while the login is held.
    void ConnectionMade();
    // The session ended before the server answered a password in it.
    void Unreachable(const QString &why, SourceSession::Unreached how);

private:
    void Connected();
    void SendAuth();
    void LogInAgain(const QString &password);
    void Readable();
    void Disconnected();
    void Handle(const SourcePacket &packet);
    void EndBatch();
    void SendPacket(qint32 id, qint32 type, const QByteArray &body);
    void EndWith(const QString &why);
    void Ended(const QString &why, Unreached how);
    void SilenceRanOut();
    void TestEndPacket();
    void EndPacketTested(bool dropsIt);
    void SayLostCommands();
    void ConnectAgain();

    const ReplyReading m_reading;
    QTcpSocket m_socket;
    SourcePacketReader m_reader;
    QString m_serverName;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_password;     // for the next login: the one the last command went with
    QString m_authPassword; // of the login sent last, which the server's answer answers
    RefusalMemory m_refusals;
    bool m_opened = false;
    bool m_live = false;         // open, and not ended by Close or by the server since
    bool m_connected = false;    // the connection of this attempt was made
    bool m_authAnswered = false; // the server answered the password, taking it or not
    bool m_authenticated = false;
    bool m_authRetried = false;    // the password went again on a connection that refused it, unanswered
    bool m_loginHeld = false;      // connected, and the login not sent: the server cannot receive the password
    bool m_loginOnRelease = false; // nothing is sent until ReleaseLogin
    bool m_spoken = false;         // a password has been answered since Open: the server speaks this protocol
    bool m_closing = false;
    // Counts Send and Close, so that a call that a handler's own call overtook stops there.
    quint64 m_generation = 0;
    qint32 m_nextId = 1;
    qint32 m_authId = 0;
    // A command sent whose output may still come: its packets carry its id, however late they
    // come, and the empty packet sent after it comes back after them, where the server mirrors it.
    struct OpenReply {
        qint32 commandId = 0;
        qint32 endId = 0;     // NoEndId where no empty packet followed the command
        QString command;      // for the log, should the connection close before its output
        bool begun = false;   // some of its text has been passed on
        qsizetype length = 0; // of its output so far
        QByteArray whole;     // Whole: the reply as it comes
        QByteArray heldBytes; // the start of a UTF-8 character its last packet cut short
        qint64 lastPacketMs = 0;
    };
    OpenReply *ReplyOf(qint32 id);
    void EndReply(qint32 commandId);
    void QuietCheck();
    QList<OpenReply> m_replies;   // oldest first
    qint32 m_lastShown = 0;       // the command whose text was passed on last
    bool m_textUnhandled = false; // reply text passed on in this read, ReplyBatchEnded not yet said
    ClockTimer m_quiet;
    QList<QString> m_waiting; // commands sent before the server took the password, or while the end packet is tested
    // Servers of this session (RefusalMemory::ServerOf) that close the connection at the empty packet.
    QStringList m_dropEndPacket;
    bool m_sendEndPacket = true;     // to the server of this session
    bool m_testingEndPacket = false; // from a close with a command unanswered until it is known why
    qint32 m_endTestId = 0;          // the empty packet sent alone, once logged in again
    QList<QString> m_lostCommands;   // unanswered at that close, for the log
    ClockTimer m_endTestWait;
    ClockTimer m_silence;
    ClockTimer m_packetWait;
    std::optional<Silence> m_silenceSaid;
};
