#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// What a session's Send did with a command.
enum class SendResult {
    Sent,            // sent, or waiting its turn (while the protocol is found, or the password answered)
    PasswordRefused, // not sent: the server refused this password since a person last asked (Open)
    Banned,          // not sent: the server has banned this address, and nothing goes until Open
    Unsendable,      // not sent: the server cannot receive it (a character, its length); the session said why
};

// A command the server would not run.
struct ServerRefusal {
    enum class Kind {
        Password, // the password: the session sends it to this server no more, until Open with it
        Ban,      // the server has banned this address: the session sends it nothing until Open
        Other,    // some other reject; nothing is remembered of it
    };
    Kind What = Kind::Other;
    // The server's words; over TCP, where the server gives none, words that say it.
    QByteArray Words;
    // Refusals by this server within RefusalMemory::CountedMs, this one included (Password, Ban).
    int Lately = 0;
    // After how many within that time the server bans by default, where that is known (GoldSrc
    // servers as ReHLDS has them: 5); 0 where it is not.
    int BanAfter = 0;
};

// What the programs say of a refusal's count: how many tries are left before a ban, where known.
QString RefusalCountText(const ServerRefusal &refusal);

// What a session remembers of the passwords one server refused, so that none is sent to it again
// by itself: servers ban an address after a few wrong passwords (ReHLDS, by default, for good
// after five within 30 seconds), and a poll or a typed command that repeated a refused password
// would cost the admin the server. Only a person asking again (Open, which is Connect or Start)
// lets a refused password go once more. Which server is meant is the session's business: it names
// it by its address and port.
class RefusalMemory
{
public:
    // Refusals are counted over this long, as servers count them to ban.
    static constexpr qint64 CountedMs = 30000;

    // The server as the memory names it: its address and port.
    static QString ServerOf(const QHostAddress &address, quint16 port);

    // A person asks for a session with the server, with this password: it may go once more, as may
    // anything after a ban. Another server than the last begins with nothing remembered.
    void PersonAsks(const QString &server, const QString &password);
    // The server refused this password at nowMs (a monotonic clock's), or said it has banned the
    // address. Returns how many refusals it has given within CountedMs, this one included.
    int Refused(const QString &password, bool banned, qint64 nowMs);
    // Sent when a command with this password may go.
    SendResult VerdictFor(const QString &password) const;

private:
    QString m_server;
    QList<QString> m_refused;    // as typed: whatever bytes each went as
    QList<qint64> m_refusedAtMs; // of the last CountedMs
    bool m_banned = false;
};
