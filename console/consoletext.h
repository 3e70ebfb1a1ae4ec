#pragma once

#include <QByteArray>
#include <QString>

// The text a server's reply text adds to the reply log. A PacketPrefix inside it (a datagram's
// framing stands only at its start) becomes the ReplyBanner line, together with the reply type
// byte of a print reply ('l') or a reject ('9') right behind it; NUL bytes are dropped; each run
// of CRs ending in an LF, each other CR and each other LF is one line break, "\n". Each line is
// UTF-8 when it is valid UTF-8 with bytes above 0x7F, else it keeps the code page.
QString ReplyLogText(const QByteArray &replyText);
