/*
 * Gives ReplyOutputText the raw bytes of a reply and compares the text it returns for standard
 * output: decoded, without stray packet headers, and ended by a line feed unless there is nothing
 * to write.
 */
#include "replyoutput.h"

#include <QTest>

// A reply as standard output carries it.
class TestReplyOutput : public QObject
{
    Q_OBJECT

private slots:
    void WritesTheReplyAsSent_data();
    void WritesTheReplyAsSent();
};

void TestReplyOutput::WritesTheReplyAsSent_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("written");

    QTest::newRow("empty reply: nothing") << QByteArray() << QString();
    // The length is passed because the constructor would otherwise stop at the first NUL and
    // repeat the row above.
    QTest::newRow("NUL bytes alone: nothing") << QByteArray("\0\0", 2) << QString();
    QTest::newRow("line feed kept") << QByteArray("3 users\n") << "3 users\n";
    QTest::newRow("line feed added") << QByteArray("hi there ") << "hi there \n";
    QTest::newRow("CR LF as the server sent it") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n";
    // Each line by itself: a UTF-8 player name leaves the code page of the line beside it.
    QTest::newRow("UTF-8 line beside a code-page line")
        << QByteArray("# 1 \"\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f\"\nmap \xe9t\xe9\n")
        << QString::fromUtf8("# 1 \"Женя\"\nmap été\n");
    // The four ff bytes and the l after them go, and a line feed stands in their place.
    QTest::newRow("a header run into the text is dropped") << QByteArray("first\xff\xff\xff\xffl"
                                                                         "second\n")
                                                           << "first\nsecond\n";
    // A line feed already comes before the header here, so none is added there, only at the end.
    QTest::newRow("a header at a line's start leaves no blank line") << QByteArray("first\n\xff\xff\xff\xffl"
                                                                                   "second")
                                                                     << "first\nsecond\n";
}

void TestReplyOutput::WritesTheReplyAsSent()
{
    QFETCH(QByteArray, reply);
    QTEST(ReplyOutputText(reply), "written");
}

QTEST_GUILESS_MAIN(TestReplyOutput)
#include "test_replyoutput.moc"
