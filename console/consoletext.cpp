#include "consoletext.h"

#include "ansi.h"
#include "appinfo.h"
#include "protocol.h"

#include <algorithm>

namespace {

// The type byte a server puts right behind the prefix of a print reply ('l') or a reject ('9').
// It belongs to the header, so it goes with the prefix the banner replaces.
bool IsReplyTypeByte(char byte)
{
    return byte == 'l' || byte == '9';
}

QByteArray WithBanners(const QByteArray &replyText)
{
    static const QByteArray banner = ReplyBanner(); // the program's name and version: fixed for its life
    QByteArray text;
    text.reserve(replyText.size());
    qsizetype from = 0;
    for (qsizetype at = replyText.indexOf(PacketPrefix); at >= 0; at = replyText.indexOf(PacketPrefix, from)) {
        text += QByteArrayView(replyText).sliced(from, at - from);
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n'; // the banner takes a line of its own
        text += banner;
        from = at + PacketPrefix.size();
        if (from < replyText.size() && IsReplyTypeByte(replyText.at(from)))
            ++from;
    }
    text += QByteArrayView(replyText).sliced(from);
    return text;
}

// Each line by itself: a UTF-8 player name on one line of a status table leaves the code page of
// the others as it is.
QString FromServerLines(const QByteArray &text)
{
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return FromAnsi(text);
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        decoded += FromServerText(QByteArrayView(text).sliced(start, next - start));
        start = next;
    }
    return decoded;
}

} // namespace

QString ReplyLogText(const QByteArray &replyText)
{
    const QByteArray withBanners = WithBanners(replyText);

    // Never longer than its source: written in place of a byte-by-byte append, which under a
    // flood of replies cost as much as all the rest of this function.
    QByteArray shown(withBanners.size(), Qt::Uninitialized);
    char *out = shown.data();
    const char *end = withBanners.constEnd();
    for (const char *in = withBanners.constBegin(); in < end; ++in) {
        if (*in == '\0')
            continue;
        if (*in == '\r') {
            const char *run = in;
            while (run < end && *run == '\r')
                ++run;
            if (run < end && *run == '\n')
                in = run; // the whole CR ... CR LF is one line break
            *out++ = '\n';
            continue;
        }
        *out++ = *in;
    }
    shown.truncate(out - shown.constData());
    return FromServerLines(shown);
}
