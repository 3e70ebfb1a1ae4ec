/*
 * Makes a reply printable in two passes: the first copies the bytes between the headers and drops
 * zero bytes, the second decodes line by line.
 */
#include "replyoutput.h"

#include "ansi.h"
#include "serverreply.h"

QString ReplyOutputText(const QByteArray &reply)
{
    QByteArray text;
    text.reserve(reply.size() + 1);
    qsizetype from = 0;
    for (const HeaderInText &header : HeadersInText(reply)) {
        text += QByteArrayView(reply).sliced(from, header.At - from);
        // Text cut by a header is split there: ab, a header and cd give two lines. A header at the
        // very start adds no blank line.
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        from = header.At + header.Length;
    }
    text += QByteArrayView(reply).sliced(from);
    text.replace('\0', QByteArrayView());
    if (text.isEmpty())
        return {};
    if (!text.endsWith('\n'))
        text += '\n';
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype start = 0; start < text.size();) {
        // The text ends with a line feed by now, so one is always found and next moves past start.
        const qsizetype next = text.indexOf('\n', start) + 1;
        decoded += FromServerText(QByteArrayView(text).sliced(start, next - start));
        start = next;
    }
    return decoded;
}
