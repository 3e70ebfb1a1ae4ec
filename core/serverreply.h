#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// What one datagram from the server is, once its split fragments are joined.
enum class DatagramKind {
    ChallengeReply, // FF FF FF FF "challenge rcon <n>" LF NUL
    Output,         // a print reply ('l', or the "print" LF header), or text in no framing at all
    Reject,         // FF FF FF FF '9' text NUL: the server refuses a request
    EmptyAnswer,    // the 7 bytes of a command that printed nothing: FF FF FF FF 'l' NUL NUL
    EndOfOutput,    // the "print" LF header alone: servers that send one line a datagram end with it
};

// A datagram's kind and the server's text in it: its framing and NUL bytes gone, line feeds and
// any CR as the server sent them. The text of a server that heads its datagrams with "print"
// loses its colour codes. The empty answer's text is "Command?" LF, as the console shows it.
struct ServerDatagram {
    DatagramKind Kind = DatagramKind::Output;
    QByteArray Text;
};
ServerDatagram ReadServerDatagram(const QByteArray &datagram);

// A datagram's header standing inside a reply's text, where a server ran another datagram into
// the first: the four FF bytes, with the type byte of a print ('l') or a reject ('9') right
// behind them. Where each begins and how long it is, in order, none overlapping.
struct HeaderInText {
    qsizetype At = 0;
    qsizetype Length = 0;
};
QList<HeaderInText> HeadersInText(QByteArrayView text);

// Servers that head their datagrams with "print" LF (Xash3D among them) colour their text with
// '^' and a digit; the codes are not text.
QByteArray WithoutColourCodes(QByteArrayView text);

// The last line of the server's `users` and `status`: "<n> users".
bool IsUserCountLine(QByteArrayView line);

// A reply that refuses the command instead of running it: a wrong password, a banned address, a
// challenge the server does not know, or any reject datagram. Its words are its lines joined by
// spaces.
struct Refusal {
    QByteArray Words;
    // The server has no challenge for this client, or not the one sent (after a restart): a new
    // challenge request is the cure.
    bool StaleChallenge = false;
    // The server refused the password ("Bad rcon_password."), not as the tail of a stale
    // challenge's reject, which servers send with it and do not count as a wrong password.
    bool WrongPassword = false;
    // The server has banned this client's address ("You have been banned from this server.").
    bool Banned = false;
};
std::optional<Refusal> ReadRefusal(const QByteArray &replyText, bool rejected);

// Whether a datagram's text opens as a refusal does ("Bad rcon_password.", a ban, "Bad
// challenge."): servers send each refusal in a datagram of its own.
bool OpensARefusal(QByteArrayView text);
