#include "consoletext.h"

#include "ansi.h"
#include "appinfo.h"
#include "protocol.h"

namespace {

// The type byte a server puts right behind the prefix of a print reply ('l') or a reject ('9').
// It belongs to the header, so it goes with the prefix the banner replaces.
bool IsReplyTypeByte(char byte)
{
    return byte == 'l' || byte == '9';
}

QByteArray WithBanners(const QByteArray &cleanedReply)
{
    static const QByteArray banner = ReplyBanner(); // the program's name and version: fixed for its life
    QByteArray text;
    text.reserve(cleanedReply.size());
    qsizetype from = 0;
    for (qsizetype at = cleanedReply.indexOf(PacketPrefix); at >= 0; at = cleanedReply.indexOf(PacketPrefix, from)) {
        text += QByteArrayView(cleanedReply).sliced(from, at - from);
        text += banner;
        from = at + PacketPrefix.size();
        if (from < cleanedReply.size() && IsReplyTypeByte(cleanedReply.at(from)))
            ++from;
    }
    text += QByteArrayView(cleanedReply).sliced(from);
    return text;
}

} // namespace

QString ReplyLogText(const QByteArray &cleanedReply)
{
    const QByteArray withBanners = WithBanners(cleanedReply);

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
    return FromAnsi(shown);
}

std::optional<quint16> ParsePortText(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    int port = 0;
    for (const QChar digit : digits) {
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return std::nullopt;
        port = port * 10 + (digit.unicode() - '0');
        if (port > 65535)
            return std::nullopt;
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}
