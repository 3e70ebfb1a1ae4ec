#include "datagrams.h"
#include "fixtures.h"
#include "replyassembler.h"
#include "splitreassembly.h"

#include <QtTest>

namespace {

const QByteArray Prefix(4, '\xFF');

QByteArray Letter(const QByteArray &text)
{
    return Prefix + 'l' + text + '\0' + '\0';
}
QByteArray Print(const QByteArray &text)
{
    return Prefix + "print\n" + text;
}

// What the assembler passes on, in order: "+text" for the first text of a reply, "text" for the
// rest of it, "=text" for a complete reply ("=!text" with a reject in it).
using Events = QList<QByteArray>;
struct Recorder {
    ReplyAssembler assembler;
    Events events;
    explicit Recorder(qsizetype keptBytes = ReplyAssembler::LongestWholeReply) : assembler(keptBytes)
    {
        assembler.OnText = [this](const QByteArray &text, bool begins) { events.append((begins ? "+" : "") + text); };
        assembler.OnComplete = [this](const ReplyAssembler::Whole &reply) {
            events.append("=" + QByteArray(reply.Rejected ? "!" : "") + reply.Text);
        };
    }
    void Add(const QByteArray &datagram, qint64 nowMs = 0) { assembler.Add(ReadServerDatagram(datagram), nowMs); }
};

} // namespace

class TestReplyAssembler : public QObject
{
    Q_OBJECT

private slots:
    void readsRepliesAsTheServerSendsThem_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<bool>("finish"); // the quiet spell after the last datagram
        QTest::addColumn<Events>("events");

        QTest::newRow("a list ends at its count line")
            << QList<QByteArray>{Letter("userid : uniqueid : name\n     2 : 1 : Ann\n1 users\n")} << false
            << Events{"+userid : uniqueid : name\n     2 : 1 : Ann\n1 users\n",
                      "=userid : uniqueid : name\n     2 : 1 : Ann\n1 users\n"};
        QTest::newRow("a line broken between two datagrams joins, the reply ends at the count")
            << QList<QByteArray>{Letter("line one\nline tw"), Letter("o\n3 users\n")} << false
            << Events{"+line one\nline tw", "o\n3 users\n", "=line one\nline two\n3 users\n"};
        QTest::newRow("a reply without a count line ends with the quiet")
            << QList<QByteArray>{Letter("a\n"), Letter("b\n")} << true << Events{"+a\n", "b\n", "=a\nb\n"};
        QTest::newRow("one line a datagram, then the end datagram")
            << QList<QByteArray>{Print("map: tiny\n"), Print("\n"), Print("")} << false
            << Events{"+map: tiny\n", "\n", "=map: tiny\n\n"};
        QTest::newRow("the end datagram alone is an empty reply")
            << QList<QByteArray>{Print("")} << false << Events{"="};
        QTest::newRow("the empty answer is a reply by itself: shown, but empty")
            << QList<QByteArray>{Letter("a\n"), Fixture("empty-result.bin"), Letter("b\n")} << true
            << Events{"+a\n", "=a\n", "+Command?\n", "=", "+b\n", "=b\n"};
        QTest::newRow("a reject and the password line after it are one refusal, ended by that line")
            << QList<QByteArray>{Fixture("bad-challenge.bin"), Fixture("bad-password.bin")} << false
            << Events{"+Bad challenge.\n", "Bad rcon_password.\n", "=!Bad challenge.\nBad rcon_password.\n"};
        // Each refusal answers a command of its own, however soon after another reply it comes.
        QTest::newRow("two refusals are two replies")
            << QList<QByteArray>{Fixture("bad-password.bin"), Fixture("bad-password.bin")} << false
            << Events{"+Bad rcon_password.\n", "=Bad rcon_password.\n", "+Bad rcon_password.\n",
                      "=Bad rcon_password.\n"};
        QTest::newRow("a refusal after output is a reply of its own")
            << QList<QByteArray>{Letter("a\n"), Fixture("real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin"),
                                 Letter("b\n")}
            << true << Events{"+a\n",
                              "=a\n",
                              "+You have been banned from this server.\n",
                              "=You have been banned from this server.\n",
                              "+b\n",
                              "=b\n"};
        QTest::newRow("a UTF-8 character cut between datagrams is passed on whole")
            << QList<QByteArray>{Letter("Caf\xC3"), Letter("\xA9 \xE2\x82"), Letter("\xAC\n")} << true
            << Events{"+Caf", "\xC3\xA9 ", "\xE2\x82\xAC\n", "=Caf\xC3\xA9 \xE2\x82\xAC\n"};
        QTest::newRow("a code-page letter at the end comes with the quiet")
            << QList<QByteArray>{Letter("Caf\xE9")} << true << Events{"+Caf", "\xE9", "=Caf\xE9"};
    }
    void readsRepliesAsTheServerSendsThem()
    {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(bool, finish);
        QFETCH(Events, events);
        Recorder recorder;
        for (const QByteArray &datagram : datagrams)
            recorder.Add(datagram);
        if (finish) {
            QVERIFY(recorder.assembler.IsReading());
            recorder.assembler.Finish();
        }
        QVERIFY(!recorder.assembler.IsReading());
        QCOMPARE(recorder.events, events);
    }

    // ReHLDS's 26-player status: two split fragments of one datagram, a line broken at the
    // flush, then the rest.
    void readsARealReplyOfThreeDatagramsAsOne()
    {
        QList<QByteArray> datagrams;
        for (int part = 1; part <= 3; ++part)
            datagrams.append(Fixture(QStringLiteral("real-engines/rehlds32-status-%1.bin").arg(part)));
        const QList<QByteArray> replies = WholeReplies(datagrams);
        QCOMPARE(replies.size(), 1);
        QVERIFY(replies.first().startsWith("hostname:  Half-Life\n"));
        QVERIFY(replies.first().contains("\n#25 \"Bot_Number_18_with_a_long_name\" 25 BOT   0 00:35    0    0\n"));
        QVERIFY(replies.first().endsWith("\n26 users\n"));
    }

    void theChallengeReplyEndsAReplyAndIsNoneItself()
    {
        Recorder recorder;
        recorder.Add(Letter("half a reply\n"));
        recorder.Add(Fixture("challenge-reply.bin"));
        QCOMPARE(recorder.events, (Events{"+half a reply\n", "=half a reply\n", "+challenge rcon 2876193554\n"}));
        QVERIFY(!recorder.assembler.IsReading());
    }

    // A handler of the text passed at the end may end the session: nothing is passed after it.
    void nothingFollowsAResetByAHandler()
    {
        Recorder recorder;
        recorder.Add(Letter("Caf\xE9"));
        recorder.assembler.OnText = [&recorder](const QByteArray &text, bool) {
            recorder.events.append(text);
            recorder.assembler.Reset();
        };
        recorder.assembler.Finish();
        QCOMPARE(recorder.events, (Events{"+Caf", "\xE9"}));
    }

    void isQuietAfterTheGap()
    {
        Recorder recorder;
        recorder.Add(Letter("a\n"), 1000);
        QCOMPARE(recorder.assembler.QuietInMs(1000), ReplyAssembler::QuietGapMs);
        recorder.Add(Letter("b\n"), 1100);
        QCOMPARE(recorder.assembler.QuietInMs(1250), ReplyAssembler::QuietGapMs - 150);
        QCOMPARE(recorder.assembler.QuietInMs(1100 + ReplyAssembler::QuietGapMs), 0);
    }

    void keepsWhatItsReaderNeeds_data()
    {
        QTest::addColumn<qsizetype>("kept");
        QTest::newRow("a reader of whole replies: a megabyte") << ReplyAssembler::LongestWholeReply;
        QTest::newRow("a reader of the text: enough to tell a refusal") << ReplyAssembler::RefusalReplyBytes;
    }
    // A flood that never pauses keeps the beginning of its text for the whole reply, not all of
    // it, and all of it is passed on as it comes; a long list ends at its count line all the same.
    void keepsWhatItsReaderNeeds()
    {
        QFETCH(qsizetype, kept);
        Recorder recorder(kept);
        const QByteArray line = QByteArray(999, 'x') + '\n';
        for (int i = 0; i < 1100; ++i)
            recorder.Add(Letter(line));
        recorder.assembler.Finish();
        QVERIFY(recorder.events.last().startsWith("=xxx"));
        QCOMPARE(recorder.events.last().size() - 1, kept);
        QCOMPARE(recorder.events.size(), 1101);

        recorder.events.clear();
        QByteArray list = "userid : uniqueid : name\n";
        for (int id = 1; id <= 200; ++id)
            list += QByteArray::number(id).rightJustified(6) + " : STEAM_0:1:" + QByteArray(30, '7') + " : player\n";
        list += "200 users\n";
        for (qsizetype at = 0; at < list.size(); at += 1399)
            recorder.Add(Letter(list.mid(at, 1399)));
        QVERIFY(list.size() > ReplyAssembler::RefusalReplyBytes);
        QCOMPARE(recorder.events.last(), "=" + list.first(qMin(list.size(), kept)));
    }

    void knowsACharacterCutShort_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("cut");
        QTest::newRow("ascii") << QByteArray("abc") << 0;
        QTest::newRow("a whole two-byte character") << QByteArray("\xC3\xA9") << 0;
        QTest::newRow("a lead byte alone") << QByteArray("a\xC3") << 1;
        QTest::newRow("two of three") << QByteArray("a\xE2\x82") << 2;
        QTest::newRow("three of four") << QByteArray("\xF0\x9F\x98") << 3;
        QTest::newRow("a whole four-byte character") << QByteArray("\xF0\x9F\x98\x80") << 0;
        QTest::newRow("a continuation byte alone") << QByteArray("a\x80") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void knowsACharacterCutShort()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, cut);
        QCOMPARE(CutCharacterLength(text), cut);
    }
};

QTEST_APPLESS_MAIN(TestReplyAssembler)
#include "test_replyassembler.moc"
