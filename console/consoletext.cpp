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
    const QByteArray banner = ReplyBanner();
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

    QByteArray shown;
    shown.reserve(withBanners.size());
    for (qsizetype i = 0; i < withBanners.size(); ++i) {
        const char byte = withBanners.at(i);
        if (byte == '\0')
            continue;
        if (byte == '\r') {
            qsizetype end = i;
            while (end < withBanners.size() && withBanners.at(end) == '\r')
                ++end;
            if (end < withBanners.size() && withBanners.at(end) == '\n') {
                shown.append('\n');
                i = end; // the whole CR ... CR LF is one line break
                continue;
            }
        }
        shown.append(byte == '\r' ? '\n' : byte);
    }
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
