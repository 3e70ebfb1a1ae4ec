#pragma once

#include "clock.h"
#include "remotesession.h"
#include "sourcepacket.h"

#include <QHostAddress>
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

    explicit SourceSession(ReplyReading reading, QObject *parent = nullptr);
    // The socket goes before the session's QObject does: its last signals must find nobody.
    ~SourceSession() override;

    OpenResult Open(const QString &host, quint16 port, const QByteArray &password) override;
    SendResult Send(QByteArray command, QByteArray password) override;
    SendResult CheckPassword(const QByteArray &password) const override;
    void Close() override;
    bool IsOpen() const override;
    bool HasOpened() const override { return m_opened; }
    QString ServerName() const override { return m_serverName; }
    void SetSilenceSeconds(int seconds) override;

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
    // The session ended before the server answered a password in it.
    void Unreachable(const QString &why, SourceSession::Unreached how);

private:
    void Connected();
    void SendAuth();
    void LogInAgain(const QByteArray &password);
    void Readable();
    void Disconnected();
    void Handle(const SourcePacket &packet);
    void EndBatch();
    void EndReply();
    void SendPacket(qint32 id, qint32 type, const QByteArray &body);
    void EndWith(const QString &why);
    void Ended(const QString &why, Unreached how);
    void SilenceRanOut();

    const ReplyReading m_reading;
    QTcpSocket m_socket;
    SourcePacketReader m_reader;
    QString m_serverName;
    QHostAddress m_address;
    quint16 m_port = 0;
    QByteArray m_password;     // for the next login: the one the last command went with
    QByteArray m_authPassword; // of the login sent last, which the server's answer answers
    RefusalMemory m_refusals;
    bool m_opened = false;
    bool m_live = false;         // open, and not ended by Close or by the server since
    bool m_connected = false;    // the connection of this attempt was made
    bool m_authAnswered = false; // the server answered the password, taking it or not
    bool m_authenticated = false;
    bool m_authRetried = false; // the password went again on a connection that refused it, unanswered
    bool m_spoken = false;      // a password has been answered since Open: the server speaks this protocol
    bool m_closing = false;
    // Counts Send and Close, so that a call that a handler's own call overtook stops there.
    quint64 m_generation = 0;
    qint32 m_nextId = 1;
    qint32 m_authId = 0;
    // The command whose output is being read, and the empty packet that marks its end.
    qint32 m_commandId = 0;
    qint32 m_endId = 0;
    bool m_replyBegun = false;
    bool m_textUnhandled = false; // reply text passed on in this read, ReplyBatchEnded not yet said
    qsizetype m_replyLength = 0;
    QByteArray m_reply;          // Whole: the reply as it comes
    QByteArray m_heldBytes;      // the start of a UTF-8 character the last packet cut short
    QList<QByteArray> m_waiting; // commands sent before the server took the password
    ClockTimer m_silence;
    ClockTimer m_packetWait;
    std::optional<Silence> m_silenceSaid;
};
