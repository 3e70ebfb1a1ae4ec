#pragma once

#include "clock.h"
#include "endpoint.h"
#include "protocol.h"
#include "remotesession.h"
#include "replyassembler.h"

// The UDP remote console of GoldSrc servers: a challenge request, then every command with the
// challenge number and the password in one datagram.
class ChallengeSession : public RemoteSession
{
    Q_OBJECT

public:
    ChallengeSession(const QString &endpointName, ReplyReading reading, QObject *parent = nullptr);

    // The password is not sent at Open: it goes with every command. The host is an address:
    // a name is looked up by the session this one serves, which opens it with OpenAt.
    OpenResult Open(const QString &host, quint16 port, const QString &password = {}) override;
    // Opens the session with the server at the address a name given as host was found to have.
    OpenResult OpenAt(const QString &host, const QHostAddress &address, quint16 port, const QString &password = {});
    SendResult Send(QString command, QString password) override;
    SendResult CheckPassword(const QString &password) const override;
    void Close() override;
    bool IsOpen() const override;
    bool HasOpened() const override { return m_state.ChallengeSent; }
    bool AwaitsReply() const override { return false; }
    QString ServerName() const override { return m_serverName; }
    void SetSilenceSeconds(int seconds) override;
    void GuessProtocol(RconProtocol) override {}

    const RconSession &State() const { return m_state; }
    // Whether the server has sent text in UTF-8: what is typed then goes to it in UTF-8.
    bool SentUtf8() const { return m_sentUtf8; }

signals:
    // The server sent a datagram: it speaks UDP, whatever it said.
    void Answered();

private:
    struct Encoded {
        QByteArray command;
        QByteArray password;
    };
    std::optional<Encoded> Encode(const QString &command, const QString &password);
    std::optional<QByteArray> CommandDatagram(const Encoded &encoded);
    void DataArrival();
    void ReplyCompleted(const ReplyAssembler::Whole &reply);
    void SayRefused(const Refusal &refusal, const QString &password);
    void RenewChallenge();
    void AwaitAnswer(Silence request);
    void SilenceRanOut();
    void QuietCheck();
    void EndBatch();

    const ReplyReading m_reading;
    DatagramEndpoint *m_endpoint;
    RconSession m_state;
    // The server the challenge number came from: it means nothing to any other.
    QHostAddress m_challengeAddress;
    qint32 m_challengePort = 0;
    // That server has sent text in UTF-8 (a player's name, say): it reads what it is sent so too.
    bool m_sentUtf8 = false;
    QString m_serverName;
    ReplyAssembler m_replies;
    ClockTimer m_quiet;   // a reply being read has been quiet for a while
    ClockTimer m_silence; // a request has had no answer
    Silence m_awaited = Silence::Challenge;
    // What silence has been said since the server last spoke: a command's silence is worth saying
    // after the challenge's, nothing after a command's.
    std::optional<Silence> m_silenceSaid;
    // The passwords of the commands sent and not answered yet, oldest first: a reply answers the
    // oldest, so a refusal refuses its password, whatever the window holds by the time it comes.
    QList<QString> m_unanswered;
    QString m_lastSent; // the password of the last command sent, for a refusal that answers none
    RefusalMemory m_refusals;
    // A new challenge has been asked for since the last command: one renewal to a command.
    bool m_renewed = false;
    // Streamed: text passed on since the last ReplyBatchEnded, which the window shows when it comes.
    bool m_textUnhandled = false;
    // Counts Open, Send and Close, so that a call that a handler's own call overtook stops there.
    quint64 m_generation = 0;
};
