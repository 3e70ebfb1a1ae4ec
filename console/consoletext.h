#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text a cleaned reply adds to the reply log. Every PacketPrefix still in it becomes the
// ReplyBanner line, together with the reply type byte of a print reply ('l') or a reject ('9')
// right behind it, so "echo hello" shows "hello", not "lhello"; then NUL bytes (servers end every reply with them) are
// dropped, and each run of CRs ending in an LF (the CR LF of the cleaning, or a reply's own CR LF, which comes out as
// CR CR LF), each other CR and each other LF is one line break, "\n".
QString ReplyLogText(const QByteArray &cleanedReply);

// A server port typed by the user: a whole decimal number from 1 to 65535, blanks around it
// allowed. Nothing (nullopt) for anything else.
std::optional<quint16> ParsePortText(const QString &text);
