#include "replyassembler.h"

#include <utility>

namespace {

// "<n> users" with blanks around it: a longer line is no count line.
constexpr qsizetype LongestCountLine = 64;

} // namespace

qsizetype CutCharacterLength(QByteArrayView text)
{
    // A lead byte 11xxxxxx among the last three bytes, with fewer continuation bytes after it than
    // it announces.
    for (qsizetype back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        if (byte < 0xC0)
            return 0;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return back < length ? back : 0;
    }
    return 0;
}

void ReplyAssembler::Add(const ServerDatagram &datagram, qint64 nowMs)
{
    switch (datagram.Kind) {
    case DatagramKind::EmptyAnswer:
        Finish();
        Begin(nowMs);
        Pass(datagram.Text);
        m_whole.clear(); // shown as "Command?", but the command printed nothing
        Finish();
        return;
    case DatagramKind::EndOfOutput:
        if (!m_reading)
            Begin(nowMs); // a command that printed nothing: an empty reply
        Finish();
        return;
    case DatagramKind::ChallengeReply:
        AddAlone(datagram.Text);
        return;
    case DatagramKind::Output:
    case DatagramKind::Reject:
        break;
    }
    // A refusal answers a command of its own: two of them, or one after another reply, that come
    // within the quiet gap are not run together. The password line that follows a stale
    // challenge's reject belongs to it.
    const bool refusal = OpensARefusal(datagram.Text);
    if (refusal && m_reading && !m_rejected)
        Finish();
    if (!m_reading)
        Begin(nowMs);
    m_lastMs = nowMs;
    m_rejected = m_rejected || datagram.Kind == DatagramKind::Reject;
    QByteArray text = m_heldBytes.isEmpty() ? datagram.Text : m_heldBytes + datagram.Text;
    const qsizetype cut = CutCharacterLength(text);
    m_heldBytes = text.last(cut);
    text.chop(cut);
    Pass(text);
    // A refusal ends with its datagram, but for a reject, which its password line may follow.
    if (m_reading && refusal && datagram.Kind == DatagramKind::Output)
        return Finish();
    // A reply past the length a whole reply keeps is no list: its count line is not looked for.
    if (m_reading && m_length < LongestWholeReply && EndsWithCountLine())
        Finish();
}

void ReplyAssembler::AddAlone(const QByteArray &text)
{
    Finish();
    m_reading = true;
    Pass(text);
    Reset();
}

void ReplyAssembler::Finish()
{
    if (!m_reading)
        return;
    if (!m_heldBytes.isEmpty()) {
        Pass(std::exchange(m_heldBytes, QByteArray()));
        if (!m_reading)
            return; // a handler of that text ended the session
    }
    const Whole whole{std::exchange(m_whole, QByteArray()), m_rejected};
    Reset();
    if (OnComplete)
        OnComplete(whole);
}

void ReplyAssembler::Reset()
{
    m_reading = false;
    m_textPassed = false;
    m_rejected = false;
    m_length = 0;
    m_whole.clear();
    m_heldBytes.clear();
    m_lastLine.clear();
    m_openLine.clear();
    m_lastLineLong = m_openLineLong = false;
}

qint64 ReplyAssembler::QuietInMs(qint64 nowMs) const
{
    return qMax<qint64>(0, m_lastMs + QuietGapMs - nowMs);
}

void ReplyAssembler::Begin(qint64 nowMs)
{
    m_reading = true;
    m_textPassed = false;
    m_lastMs = nowMs;
}

void ReplyAssembler::Pass(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    if (m_whole.size() < m_keptBytes)
        m_whole += QByteArrayView(text).first(qMin(text.size(), m_keptBytes - m_whole.size()));
    m_length += text.size();
    FollowLines(text);
    const bool begins = !m_textPassed;
    m_textPassed = true;
    if (OnText)
        OnText(text, begins);
}

// Keeps the reply's last lines only as far as a count line could reach, however long the reply.
void ReplyAssembler::FollowLines(QByteArrayView text)
{
    const auto extend = [](QByteArray &line, bool &longLine, QByteArrayView more) {
        if (longLine || line.size() + more.size() > LongestCountLine) {
            longLine = true;
            line.clear();
            return;
        }
        line += more;
    };
    for (qsizetype from = 0;;) {
        const qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            return extend(m_openLine, m_openLineLong, text.sliced(from));
        extend(m_openLine, m_openLineLong, text.sliced(from, end - from));
        m_lastLine = std::exchange(m_openLine, QByteArray());
        m_lastLineLong = std::exchange(m_openLineLong, false);
        from = end + 1;
    }
}

// The text ends with a line feed, and the line it ends is "<n> users".
bool ReplyAssembler::EndsWithCountLine() const
{
    return m_openLine.isEmpty() && !m_openLineLong && !m_lastLineLong && m_length > 0 && IsUserCountLine(m_lastLine);
}
