/*
 * Builds bursts of datagrams, each paired with the bytes the window should receive for it, or with
 * nothing. Burst is the entry point: it opens with a stranger's largest datagram, fills up with
 * random server and stranger shots, inserts the split reply where one is due and closes with a
 * numbered print. All random choices come from one seeded generator, while the burst, print and
 * sequence counters run on from burst to burst. A run therefore repeats only if the same sizes and
 * mixes are asked for in the same order.
 */
#include "flood.h"

#include "datagrams.h"
#include "fixtures.h"

#include <QtEndian>

namespace {

const QByteArray Prefix(4, '\xFF');
const QByteArray SplitPrefix("\xFE\xFF\xFF\xFF", 4);
constexpr qsizetype LargestSplitPayload = 1391;

} // namespace

// Fixtures are later picked by index, so adding or reordering names changes what a given seed
// produces.
FloodPlan::FloodPlan(quint32 seed) : m_random(seed)
{
    // challenge-reply.bin comes whole only: cut, it would carry another challenge number.
    for (const char *name : {"bad-challenge.bin", "bad-password.bin", "banned.bin", "echo-hello.bin",
                             "empty-result.bin", "no-password-set.bin", "split-cvarlist-whole.bin", "status-3.bin",
                             "status-32-0.bin", "status-32-1.bin", "unknown-command.bin", "users-0.bin", "users-10.bin",
                             "users-12.bin", "users-3.bin", "users-32.bin", "users-32long.bin", "users-32long-1.bin"})
        m_cuttable.append(Fixture(QLatin1String(name)));
    m_fixtures = m_cuttable;
    m_fixtures.append(Fixture(QStringLiteral("challenge-reply.bin")));
    m_splitFirst = Fixture(QStringLiteral("split-cvarlist-0.bin"));
    m_splitSecond = Fixture(QStringLiteral("split-cvarlist-1.bin"));
    m_splitWhole = Fixture(QStringLiteral("split-cvarlist-whole.bin"));
}

// The size must leave room for the reserved shots: with a split reply, 6 is the least that keeps
// the stranger's opening datagram, and 7 when the server's largest is added too.
QList<Shot> FloodPlan::Burst(int size, Mix mix)
{
    ++m_burst;
    QList<Shot> shots{{AnyStranger(), LargestPrint("STRANGER"), std::nullopt}};
    if (mix == Mix::Mixed && m_burst % 50 == 0) {
        const QByteArray largest = LargestPrint("server");
        shots.append({0, largest, largest});
    }
    const bool withSplitReply = mix == Mix::Mixed || m_burst % 5 == 0;
    const qsizetype reserved = withSplitReply ? 5 : 1; // the split set below and the closing print
    // With size 20 and a split reply this fills to 15; the set of four and the closing print make
    // 20.
    while (shots.size() < size - reserved) {
        if (m_random.bounded(100) < (mix == Mix::Mixed ? 40 : 30))
            AddServerShot(shots, mix);
        else
            AddStrangerShot(shots);
    }
    // At most one shot is over. Dropping the second of a pair is harmless, as neither half expects
    // anything at the window.
    while (shots.size() > size - reserved)
        shots.removeLast(); // a kind of two shots went past the size

    if (withSplitReply) {
        // The server's split reply with a stranger's fragments of the same sequence between its
        // two: joined with them, the stranger would complete the set with its own bytes.
        const qint32 sequence = qFromLittleEndian<qint32>(m_splitFirst.constData() + 4);
        const QList<Shot> set{
            {0, m_splitFirst, std::nullopt},
            {AnyStranger(), SplitFragment(sequence, 1, 2, "STRANGER in the set\n"), std::nullopt},
            {AnyStranger(), SplitFragment(sequence, 0, 2, Prefix + "lSTRANGER first\n"), std::nullopt},
            {0, m_splitSecond, m_splitWhole}};
        // The extra 1 lets the set also land after the last shot. Its four shots stay adjacent and
        // in order, so the reply is expected only at the server's second fragment.
        const qsizetype at = m_random.bounded(shots.size() + 1);
        for (qsizetype i = 0; i < set.size(); ++i)
            shots.insert(at + i, set.at(i));
    }

    // The burst number makes each closing print of a plan different. The two zero bytes are added
    // as single chars because a string literal would end at the first one.
    const QByteArray closing = Prefix + "lburst " + QByteArray::number(m_burst) + " ends\n" + '\0' + '\0';
    shots.append({0, closing, closing});
    return shots;
}

void FloodPlan::AddServerShot(QList<Shot> &shots, Mix mix)
{
    const auto whole = [&shots](const QByteArray &bytes) { shots.append({0, bytes, bytes}); };
    if (mix == Mix::Hostile) {
        if (m_random.bounded(5) == 0)
            whole(QByteArray());
        else
            AddMalformedFragment(shots);
        return;
    }
    const quint32 kind = m_random.bounded(100);
    // The bounds are cumulative percentages: 25 fixtures, 25 prints, 14 cut replies, 6 empty, 10
    // random and 20 malformed. A draw of 63 is thus a cut reply and 64 an empty datagram.
    if (kind < 25) {
        whole(AnyFixture());
    } else if (kind < 50) {
        whole(Prefix + "lserver print " + QByteArray::number(++m_counter) + "\n" + '\0' + '\0');
    } else if (kind < 64) {
        whole(Cut(m_cuttable.at(m_random.bounded(m_cuttable.size()))));
    } else if (kind < 70) {
        // Whole is set here but holds zero bytes, which is not the same as nullopt.
        whole(QByteArray());
    } else if (kind < 80) {
        QByteArray bytes = RandomBytes(1 + m_random.bounded(600));
        // Random bytes that began like a split fragment would not be passed on as they are, so the
        // expected Whole would be wrong.
        if (bytes.startsWith(SplitPrefix))
            bytes[0] = 'x';
        whole(bytes);
    } else {
        AddMalformedFragment(shots);
    }
}

void FloodPlan::AddMalformedFragment(QList<Shot> &shots)
{
    // Each kind is refused or left incomplete; its own sequence keeps it from any other set.
    const qint32 sequence = m_nextSequence++;
    const auto fragment = [&shots](const QByteArray &bytes) { shots.append({0, bytes, std::nullopt}); };
    switch (m_random.bounded(11)) {
    case 0:
        fragment(SplitPrefix);
        break;
    case 1:
        fragment(SplitFragment(sequence, 0, 2, {}).first(6)); // cut inside the header
        break;
    case 2:
        fragment(SplitFragment(sequence, 0, 2, {})); // a header without payload
        break;
    case 3:
        fragment(SplitFragment(sequence, 0, 0, "a set of no fragments"));
        break;
    case 4:
        fragment(SplitFragment(sequence, 3, 2, "an index past the count"));
        break;
    case 5:
        // 1392 bytes, one more than the largest payload.
        fragment(SplitFragment(sequence, 0, 2, QByteArray(LargestSplitPayload + 1, 'p')));
        break;
    case 6:
        fragment(SplitFragment(sequence, 0, 2, QByteArray(LargestDatagram - 9, 'p')));
        break;
    case 7:
        fragment(SplitFragment(sequence, 1, 3, "one of three; the others never come"));
        break;
    case 8:
        // The same index twice: index 1 never comes, so the set stays incomplete.
        fragment(SplitFragment(sequence, 0, 2, "the first fragment"));
        fragment(SplitFragment(sequence, 0, 2, "the first fragment again"));
        break;
    case 9:
        fragment(SplitFragment(sequence, 0, 2, "a set of two"));
        fragment(SplitFragment(sequence, 1, 3, "says the set has three"));
        break;
    default:
        // Index 14 is the last valid one of 15 and the payload is exactly at the limit; only the
        // other 14 fragments are lacking.
        fragment(SplitFragment(sequence, 14, 15, QByteArray(LargestSplitPayload, 'q')));
        break;
    }
}

void FloodPlan::AddStrangerShot(QList<Shot> &shots)
{
    // Drawn once per call, so both fragments of the split kind below come from the same socket.
    const int sender = AnyStranger();
    const auto send = [&shots, sender](const QByteArray &bytes) { shots.append({sender, bytes, std::nullopt}); };
    switch (m_random.bounded(8)) {
    case 0:
        send(Prefix + "lSTRANGER print " + QByteArray::number(++m_counter) + "\n" + '\0' + '\0');
        break;
    case 1:
        send(Prefix + "challenge rcon 666\n" + '\0');
        break;
    case 2:
        send(AnyFixture()); // the very bytes a server sends
        break;
    case 3:
        send(QByteArray());
        break;
    case 4:
        // May cut the challenge reply as well, since nothing is expected from a stranger whatever
        // the bytes say.
        send(Cut(AnyFixture()));
        break;
    case 5:
        send(RandomBytes(1 + m_random.bounded(1400)));
        break;
    case 6: {
        // A complete, well-formed set: only its sender keeps it from being expected at the window.
        const qint32 sequence = m_nextSequence++;
        send(SplitFragment(sequence, 0, 2, Prefix + "lSTRANGER split "));
        send(SplitFragment(sequence, 1, 2, "reply\n"));
        break;
    }
    default:
        send(SplitFragment(m_nextSequence++, 0, 1, Prefix + "lSTRANGER set of one\n"));
        break;
    }
}

QByteArray FloodPlan::AnyFixture()
{
    return m_fixtures.at(m_random.bounded(m_fixtures.size()));
}

QByteArray FloodPlan::Cut(const QByteArray &datagram)
{
    // The length drawn is below the full size, so at least one byte is lost and the result may be
    // empty: 10 bytes become 0 to 9.
    return datagram.first(m_random.bounded(datagram.size()));
}

QByteArray FloodPlan::RandomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(m_random.bounded(256));
    return bytes;
}

QByteArray FloodPlan::LargestPrint(const QByteArray &who)
{
    QByteArray text = Prefix + 'l';
    // Whole lines are added until the text reaches at least 65505 bytes; the cut then trims the
    // last line, and the two zero bytes bring the total to exactly 65507 for any name.
    for (int line = 0; text.size() < LargestDatagram - 2; ++line)
        text += who + " line " + QByteArray::number(line) + " of the largest datagram\n";
    text.truncate(LargestDatagram - 2);
    return text + '\0' + '\0';
}
