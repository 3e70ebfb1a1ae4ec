#pragma once

#include <QByteArray>
#include <QString>

// Text crosses every boundary (datagrams, files, the shell) as bytes in the Windows-1252 code
// page, one byte per character. Every byte maps to one character and back, so server text
// survives the round trip through a widget unchanged.
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);
// Where the first character of text that the code page cannot hold begins, or -1 when it holds
// them all.
qsizetype FirstOutsideCodePage(const QString &text);

// Text a server sent: current servers pass player names through as their clients send them, in
// UTF-8, so text that is valid UTF-8 and holds a byte above 0x7F is read as UTF-8; any other text
// keeps the code page (where every byte is a character, so nothing is lost).
QString FromServerText(QByteArrayView bytes);
// Whether text a server sent holds a line that FromServerText reads as UTF-8: the server speaks
// it. A character a datagram's edge cut in two, at either end, is no sign either way.
bool HoldsUtf8(QByteArrayView bytes);

// Text for a page in the code page: a character the code page cannot hold becomes a numeric
// character reference ("&#1046;"), which every browser reads as that character.
QByteArray ToAnsiWithReferences(const QString &text);
