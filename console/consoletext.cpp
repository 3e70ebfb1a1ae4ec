#include "consoletext.h"

#include "ansi.h"
#include "appinfo.h"
#include "serverreply.h"

#include <algorithm>

namespace {

// Each header a reply still holds becomes the banner line, on a line of its own.
QByteArray WithBanners(const QByteArray &replyText)
{
    static const QByteArray banner = ReplyBanner(); // the program's name and version: fixed for its life
    QByteArray text;
    text.reserve(replyText.size());
    qsizetype from = 0;
    for (const HeaderInText &header : HeadersInText(replyText)) {
        text += QByteArrayView(replyText).sliced(from, header.At - from);
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        text += banner;
        from = header.At + header.Length;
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
