#include "serverreply.h"

#include "bytetext.h"

#include <QList>

#include <algorithm>

namespace {

// Spelt out: PacketPrefix lives in another file, and may not be made yet when these are.
const QByteArray Prefix("\xFF\xFF\xFF\xFF", 4);
const QByteArray PrintHeader = Prefix + "print\n";
const QByteArray ChallengeReplyStart = Prefix + "challenge";
constexpr qsizetype EmptyAnswerSize = 7;
const QByteArray EmptyAnswerText("Command?\n");

// How a server's refusal begins when it comes as a print reply.
const QByteArrayView WrongPasswordStart = "Bad rcon_password";
const QByteArrayView BannedStart = "You have been banned";
const QByteArrayView RefusalStarts[] = {WrongPasswordStart, BannedStart, "Bad challenge"};
// What a server says when it holds no challenge for the client, or another one.
const QByteArrayView StaleChallengeWords[] = {"No challenge for your address", "Bad challenge"};
constexpr qsizetype LongestRefusal = 200;

QByteArray WithoutNuls(QByteArrayView text)
{
    QByteArray kept = text.toByteArray();
    kept.replace('\0', QByteArrayView());
    return kept;
}

// The text without its NUL bytes and, where colours is set, without the colour codes the NULs
// leave: a '^' and the next byte that is no NUL, where that is a digit. The NULs a datagram ends
// with are dropped first, and text with none inside and no '^' is copied as it is.
QByteArray WithoutNulsAndColours(QByteArrayView text, bool colours)
{
    while (text.endsWith('\0'))
        text.chop(1);
    const char *at = text.data();
    const char *const end = at + text.size();
    if (std::find(at, end, '\0') == end && (!colours || std::find(at, end, '^') == end))
        return text.toByteArray();
    QByteArray kept(text.size(), Qt::Uninitialized);
    char *out = kept.data();
    for (; at < end; ++at) {
        if (*at == '\0')
            continue;
        if (colours && *at == '^') {
            const char *next = std::find_if(at + 1, end, [](char byte) { return byte != '\0'; });
            if (next < end && IsDigit(*next)) {
                at = next;
                continue;
            }
        }
        *out++ = *at;
    }
    kept.truncate(out - kept.data());
    return kept;
}

// A datagram's text past its framing, with every print header in it taken out wherever it stands,
// then its NULs (and colour codes, where colours is set). Nearly every datagram holds no FF byte
// past its framing, so one look for that byte spares the search for the header.
QByteArray CleanedText(QByteArrayView text, bool colours)
{
    if (!text.contains('\xFF'))
        return WithoutNulsAndColours(text, colours);
    QByteArray kept = text.toByteArray();
    kept.replace(PrintHeader, QByteArrayView());
    return WithoutNulsAndColours(kept, colours);
}

// The type byte a server puts right behind the prefix of a print reply ('l') or a reject ('9').
bool IsReplyTypeByte(char byte)
{
    return byte == 'l' || byte == '9';
}

} // namespace

QList<HeaderInText> HeadersInText(QByteArrayView text)
{
    QList<HeaderInText> headers;
    for (qsizetype at = text.indexOf(Prefix); at >= 0; at = text.indexOf(Prefix, at + headers.last().Length)) {
        const qsizetype typed = at + Prefix.size() < text.size() && IsReplyTypeByte(text[at + Prefix.size()]);
        headers.append({at, Prefix.size() + typed});
    }
    return headers;
}

ServerDatagram ReadServerDatagram(const QByteArray &datagram)
{
    if (datagram.size() == EmptyAnswerSize)
        return {DatagramKind::EmptyAnswer, EmptyAnswerText};
    if (datagram.startsWith(ChallengeReplyStart))
        return {DatagramKind::ChallengeReply, WithoutNuls(QByteArrayView(datagram).sliced(Prefix.size()))};
    if (datagram.startsWith(PrintHeader)) {
        // The header is taken out with every other one in the text: the search goes on past it.
        const QByteArray text = CleanedText(QByteArrayView(datagram).sliced(PrintHeader.size()), true);
        return {text.isEmpty() ? DatagramKind::EndOfOutput : DatagramKind::Output, text};
    }
    const bool framed = datagram.startsWith(Prefix);
    const char type = framed && datagram.size() > Prefix.size() ? datagram.at(Prefix.size()) : '\0';
    // The type byte of a print reply ('l') or a reject ('9') belongs to the framing. A prefix
    // anywhere else is left in the text, where the console shows it as a banner.
    const qsizetype framing = !framed ? 0 : (type == 'l' || type == '9') ? Prefix.size() + 1 : Prefix.size();
    const QByteArray text = CleanedText(QByteArrayView(datagram).sliced(framing), false);
    return {type == '9' ? DatagramKind::Reject : DatagramKind::Output, text};
}

QByteArray WithoutColourCodes(QByteArrayView text)
{
    QByteArray kept(text.size(), Qt::Uninitialized);
    char *out = kept.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && IsDigit(text[i + 1])) {
            ++i;
            continue;
        }
        *out++ = text[i];
    }
    kept.truncate(out - kept.data());
    return kept;
}

bool IsUserCountLine(QByteArrayView line)
{
    line = line.trimmed();
    if (!line.endsWith(" users"))
        return false;
    const QByteArrayView digits = line.chopped(6);
    return !digits.isEmpty() && digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), IsDigit);
}

std::optional<Refusal> ReadRefusal(const QByteArray &replyText, bool rejected)
{
    QByteArray words;
    for (const QByteArray &line : replyText.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            words += (words.isEmpty() ? "" : " ") + trimmed;
        if (words.size() > LongestRefusal)
            break;
    }
    const auto startsWords = [&words](QByteArrayView start) { return words.startsWith(start); };
    if (!rejected && std::none_of(std::begin(RefusalStarts), std::end(RefusalStarts), startsWords))
        return std::nullopt;
    const auto saysStale = [&words](QByteArrayView said) { return words.contains(said); };
    Refusal refusal;
    refusal.StaleChallenge = std::any_of(std::begin(StaleChallengeWords), std::end(StaleChallengeWords), saysStale);
    refusal.Banned = words.startsWith(BannedStart);
    refusal.WrongPassword = !refusal.StaleChallenge && !refusal.Banned && words.startsWith(WrongPasswordStart);
    refusal.Words = words.left(LongestRefusal);
    return refusal;
}

bool OpensARefusal(QByteArrayView text)
{
    while (text.startsWith('\n') || text.startsWith('\r'))
        text = text.sliced(1);
    return std::any_of(std::begin(RefusalStarts), std::end(RefusalStarts),
                       [text](QByteArrayView start) { return text.startsWith(start); });
}
