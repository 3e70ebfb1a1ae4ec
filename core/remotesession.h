#pragma once

#include "refusalmemory.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Which remote console a server was last found to speak: the UDP challenge protocol of GoldSrc
// servers, or the TCP protocol of Source servers.
enum class RconProtocol {
    Unknown,
    Udp,
    Tcp,
};

// What a client reads of the replies, and so what the session keeps of them.
enum class ReplyReading {
    // The text as it arrives (ReplyText), each batch's end told (ReplyBatchEnded): the console.
    // Whole replies are not kept, but for the little that tells a refusal.
    Streamed,
    // Each complete reply whole, once (ReplyComplete), up to its bound: the statistics window.
    // The text is not passed on as it arrives.
    Whole,
};

// One remote-console session with one server, as a window sees it: open it, send commands, read
// what comes back. How the protocol gets there (its challenge, its datagrams, its timeouts) is the
// session's business, not the window's. How the window shows what it reads (the console puts a
// batch into its log at once) is the window's.
class RemoteSession : public QObject
{
    Q_OBJECT

public:
    enum class OpenResult {
        Opened,       // or, for a name, being looked up: what is sent meanwhile waits for it
        HostNotFound, // the address names no computer
        NoLocalPort,  // this computer gave the session no port of its own
    };
    // What a silence followed.
    enum class Silence {
        Challenge, // only the request that begins a session: some servers never answer it
        Command,
        // The first request of a session where nothing ever answered, over UDP or TCP: nothing
        // answers at that address and port, unless the server never answers the challenge yet
        // takes commands, or says nothing to a wrong password.
        Nowhere,
    };

    using QObject::QObject;

    // Begins a session with the server at host and port, the password for a protocol that gives
    // it once at the start. A session with the same server goes on where it was; with another, it
    // begins afresh. Open is a person asking: a password the server refused may go once more.
    virtual OpenResult Open(const QString &host, quint16 port, const QString &password) = 0;
    // Sends one command with the password, as typed: nothing in either is escaped. Both go in the
    // server's encoding (outgoingtext.h); one the server cannot receive is not sent, and NotSent
    // says why. The reply being read ends first, and a handler of its end may send or close in its
    // turn: then this command is not sent. Nothing goes with a password the server has refused,
    // nor anything to a server that has banned this address, until Open again: that is what a poll
    // or a repeated command would otherwise send again and again, until the server bans the address.
    virtual SendResult Send(QString command, QString password) = 0;
    // What Send would do with a command with this password, without sending it, as far as the
    // server's refusals go.
    virtual SendResult CheckPassword(const QString &password) const = 0;
    // Ends the session: nothing more is read, and a reply half read is dropped.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Whether Open has run since the session was made.
    virtual bool HasOpened() const = 0;
    // Whether a command sent may still be answered, so that sending it again would run it twice:
    // over TCP nothing is lost on the way, and a command is answered until its reply has ended.
    // Over UDP a datagram that got no answer may have been lost, and sending again is the remedy.
    virtual bool AwaitsReply() const = 0;
    // The name given to Open is still being looked up.
    virtual bool LookingUp() const { return false; }
    // The server as the user gave it at the last Open, "<host>:<port>", for what is said of it.
    virtual QString ServerName() const = 0;
    // How long a request may go unanswered before Silent is said; 5 seconds unless set.
    virtual void SetSilenceSeconds(int seconds) = 0;
    // What the next Open takes for the server's protocol at first (the one a saved server last
    // spoke): a guess, which only shortens the wait for the other; Open still listens for both.
    virtual void GuessProtocol(RconProtocol guess) = 0;

signals:
    // An Open that went on after it returned, looking a name up, came to nothing: the name names
    // no computer, or this computer gave the session no port. Why, in words for the user; the
    // session is closed, and nothing sent meanwhile went.
    void OpenFailed(RemoteSession::OpenResult result, const QString &why);
    // Streamed: the server's text, in its bytes, as it arrives; beginsReply marks the first text
    // of a reply.
    void ReplyText(const QByteArray &text, bool beginsReply);
    // Streamed: the text of one batch, what one read of the server brought (up to
    // DatagramEndpoint::DatagramsPerPass datagrams, or what one TCP read held), has all come.
    void ReplyBatchEnded();
    // Whole: a complete reply to a command that the server ran. Empty when it printed nothing.
    void ReplyComplete(const QByteArray &text);
    // The server refused the command: its password, the address (a ban), or for another reason.
    void Refused(const ServerRefusal &refusal);
    // The server refused the command because it holds no challenge for us, or another one (it has
    // restarted): the session has asked for a new one. The command was not run; nothing is sent
    // again by itself.
    void ChallengeRenewed(const QByteArray &words);
    // No answer came in the silence time after a request; said once until the server speaks.
    void Silent(RemoteSession::Silence after);
    // A command was not sent, because the server cannot receive it (a character of it or of the
    // password, its length); why, in words for the user to follow "Not sent: ". Said when Send returns Unsendable, and
    // for a command Send held (while the protocol is found) when its turn comes.
    void NotSent(const QString &why);
    // A line about the session itself for the user, as which protocol it found the server speaks.
    void SessionNote(const QString &line);
    // The server has taken this password: it accepted the TCP login, or over UDP answered a
    // command sent with it with no refusal. Said each time it shows.
    void PasswordTaken(const QString &password);
    // Which protocol this session found the server speaks.
    void ProtocolFound(RconProtocol protocol);
    // The server ended the session (it closed the connection, or spoke no protocol the session
    // knows); why, in words for the user. The next command sent connects again.
    void Closed(const QString &why);
};

// The session both programs use, reading as they read, on the window given: it finds which
// protocol the server speaks. Its UDP endpoint takes the name given. In sessionfactory.cpp.
RemoteSession *NewRemoteSession(const QString &endpointName, ReplyReading reading, QObject *parent);
