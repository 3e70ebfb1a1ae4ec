#pragma once

#include <QByteArray>
#include <QString>

// What a person types goes to the server in the server's own encoding, and a character the
// server cannot receive is said, never sent as '?'.

// How a server reads the text it is sent.
enum class ServerEncoding {
    CodePage, // Windows-1252, one byte a character
    Utf8,
};

// The two remote consoles: GoldSrc servers' over UDP, Source servers' over TCP.
enum class ServerKind { GoldSrc, Source };

// Source servers read UTF-8. A GoldSrc server reads the code page until it has sent text in UTF-8
// itself: current ones pass their players' names through as the clients send them, and read what
// they are sent the same way.
ServerEncoding EncodingFor(ServerKind kind, bool sentUtf8);

// Typed text as the server receives it, or the first character it cannot receive.
struct OutgoingText {
    QByteArray Bytes;   // empty when a character cannot go
    QString Unsendable; // that character (both halves of one outside the basic plane); else empty
    bool Sendable() const { return Unsendable.isEmpty(); }
};
OutgoingText EncodeForServer(const QString &text, ServerEncoding encoding);
// The password of a command: on a GoldSrc server it travels between double quotes with nothing
// escaped, so a double quote in it cannot go either.
OutgoingText EncodePassword(const QString &password, ServerKind kind, ServerEncoding encoding);

// What a character that cannot go is called in a line for the user: "Ж" (U+0416), or the code
// alone for one that would not show.
QString CharacterName(const QString &character);

// Why a command is not sent, in words for the user to follow "Not sent: ", the server named as the
// user gave it: a character of the command or of the password the server cannot receive.
enum class TypedPart { Command, Password };
QString CannotSendText(TypedPart part, const OutgoingText &text, ServerKind kind, ServerEncoding encoding,
                       const QString &server);

// A GoldSrc server drops a request whose text after the four 0xFF bytes is this long or longer,
// without a word (ReHLDS, as the engine has it).
constexpr qsizetype GoldSrcLongestRequest = 511;
// Why a command whose request would be requestBytes long (after the four 0xFF bytes) is not sent,
// to follow "Not sent: ".
QString TooLongText(qsizetype requestBytes);
