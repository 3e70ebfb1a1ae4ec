#pragma once

#include <QByteArrayView>
#include <QList>

// Helpers over the text servers and files send: bytes of the code page or UTF-8, where every byte
// below 0x80 is the ASCII character it stands for.

// Inline: it runs on every byte of every datagram's text.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Leading and trailing spaces go; tabs stay. The byte 0x20 is the only one that stands for a
// space, so the bytes are trimmed as they are.
QByteArrayView TrimSpaces(QByteArrayView text);

// The lines of a text, without their line feeds and the CRs that a server's own CR LF
// leaves before one; a last line feed opens no further line.
QList<QByteArrayView> Lines(QByteArrayView text);
