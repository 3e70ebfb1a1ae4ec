// The reply log under bursts of datagrams, which the console's endpoint reads in passes of up to
// 128 and the window shows a pass at a time.
#include "consoletest.h"
#include "endpoint.h"
#include "fixtures.h"
#include "replylog.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace {

const QString Banner = QStringLiteral("Kestrow 0.0.1\n");
const QByteArray Challenge = Prefix + "challenge rcon 12345\n" + '\0';

// One datagram of a burst and the text it adds to the log.
struct Shown {
    QByteArray Datagram;
    QString Text;
    bool Alone = false; // a reply by itself: it ends the reply before it, and no datagram joins it
};

// Datagrams whose log text is known, as the server sends them: print replies, CR LF, code page
// characters, markup, the empty answer (a reply by itself), and text without a prefix or a line
// end, which the next datagram continues.
QList<Shown> Shapes(int number)
{
    const QByteArray line = QByteArray::number(number);
    return {
        {Prefix + "lline " + line + "\n" + '\0' + '\0', "line " + line + "\n"},
        {Fixture("echo-hello.bin"), "hello\n"},
        {Fixture("empty-result.bin"), "Command?\n", true},
        {Prefix + "print\nprinted " + line + "\n", "printed " + line + "\n"},
        {Prefix + "la\r\nb\r\n", "a\nb\n"},
        {Prefix + "l\xE9t\xE9 \x80 " + line + "\n", QStringLiteral(u"\u00E9t\u00E9 \u20AC ") + line + "\n"},
        {"<b>bold</b> &lt;", "<b>bold</b> &lt;"},
        {"head of " + line + " ", "head of " + line + " "},
        {"tail\n", "tail\n"},
    };
}

// Datagrams of the burst kinds below, and the log they make together.
QList<Shown> Burst(const QString &kind, int size)
{
    QList<Shown> burst;
    for (int i = 0; burst.size() < size; ++i) {
        const QList<Shown> shapes = Shapes(i);
        if (kind == "print replies")
            burst.append(shapes.first());
        else if (kind == "every shape")
            burst.append(shapes.at(i % shapes.size()));
        else if (kind == "lines across datagrams") // a line end in every fifth, so lines span passes
            burst.append(i % 5 == 4 ? shapes.last() : shapes.at(shapes.size() - 2));
    }
    return burst;
}

// Datagrams that follow each other without a pause are one reply, under one banner line; a reply
// begins anew after a reply by itself and, given in newRepliesAt, after a command sent.
QString LogOf(const QList<Shown> &burst, qsizetype count, const QList<qsizetype> &newRepliesAt = {})
{
    QString log;
    bool reading = false;
    for (qsizetype i = 0; i < count; ++i) {
        const Shown &shown = burst.at(i);
        if (shown.Alone || !reading || newRepliesAt.contains(i)) {
            if (!log.isEmpty() && !log.endsWith(u'\n'))
                log += u'\n';
            log += Banner;
        }
        log += shown.Text;
        reading = !shown.Alone;
    }
    return log;
}

// A console connected to a scripted server, its challenge answered.
struct ConnectedConsole {
    ScriptedServer server;
    ConsoleWindow console;
    DatagramEndpoint *endpoint = nullptr;

    bool Connect()
    {
        console.ConnectTo(server.Port());
        CONSOLE_VERIFY(QTest::qWaitFor([this] { return !server.Received.isEmpty(); }));
        server.Reply(Challenge);
        CONSOLE_VERIFY(QTest::qWaitFor([this] { return console.Log().endsWith("challenge rcon 12345\n"); }));
        console.txtGet()->Clear();
        endpoint = console.Window().findChild<DatagramEndpoint *>("wsk");
        CONSOLE_VERIFY(endpoint);
        return true;
    }
    // All of the burst waits in the console's socket before it reads the first datagram.
    void Send(const QList<Shown> &burst)
    {
        for (const Shown &shown : burst)
            server.Reply(shown.Datagram);
    }
    QString Log() const { return console.Log(); }
};

} // namespace

class TestReplyLog : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    void cleanup() { m_messages.reset(); }

    void showsABurstByteForByteInOrder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");

        QTest::newRow("print replies, within one pass") << "print replies" << 40;
        QTest::newRow("print replies, over several passes") << "print replies" << 300;
        QTest::newRow("every shape, over several passes") << "every shape" << 300;
        QTest::newRow("lines across datagrams and passes") << "lines across datagrams" << 300;
    }
    // Each reply is in the log when the event loop next turns, after the pass that read it, and
    // the log ends up as the replies' texts one after the other, nothing lost, doubled or added.
    void showsABurstByteForByteInOrder()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        ConnectedConsole connected;
        QVERIFY(connected.Connect());
        const QList<Shown> burst = Burst(kind, size);
        int arrived = 0;
        QList<qsizetype> missingWhenTheLoopTurned; // characters of the replies arrived so far not in the log
        connect(connected.endpoint, &DatagramEndpoint::DataArrival, this, [&](qint64) {
            const int arrivedNow = ++arrived;
            QMetaObject::invokeMethod(
                this,
                [&, arrivedNow] {
                    missingWhenTheLoopTurned.append(
                        qMax<qsizetype>(0, LogOf(burst, arrivedNow).size() - connected.Log().size()));
                },
                Qt::QueuedConnection);
        });
        connected.Send(burst);
        QTRY_COMPARE(arrived, size);
        QTRY_COMPARE(missingWhenTheLoopTurned.size(), size);
        QCOMPARE(missingWhenTheLoopTurned, QList<qsizetype>(size, 0));
        QCOMPARE(connected.Log(), LogOf(burst, size));
        QVERIFY(connected.console.txtGet()->AtEnd());
    }

    void clearingTheLogDropsTheRepliesOfThePass_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("Disconnect") << false;
        QTest::newRow("Disconnect and Connect again") << true;
    }
    // The log is emptied while a pass is being read: the replies that pass read before are gone
    // with the rest and do not come back when the pass ends.
    void clearingTheLogDropsTheRepliesOfThePass()
    {
        QFETCH(bool, reconnect);
        ConnectedConsole connected;
        QVERIFY(connected.Connect());
        ConsoleWindow &console = connected.console;
        int arrived = 0;
        connect(connected.endpoint, &DatagramEndpoint::DataArrival, this, [&](qint64) {
            if (++arrived != 3)
                return;
            console.cmdDisconnect()->click();
            if (reconnect)
                console.cmdConnect()->click();
        });
        connected.Send(Burst("print replies", 20));
        QTRY_COMPARE(arrived, 3);
        QTest::qWait(100);
        QCOMPARE(connected.Log(), QString());
        QCOMPARE(arrived, 3); // the rest of the burst went to the socket that was closed

        if (!reconnect)
            return;
        QTRY_COMPARE(connected.server.Received.size(), 2);
        connected.server.Reply(Prefix + "lafter\n");
        QTRY_COMPARE(connected.Log(), Banner + "after\n");
    }

    // A click queued while a burst is read is handled between two passes, before the burst ends.
    void aClickGetsThroughDuringAFlood()
    {
        ConnectedConsole connected;
        ConsoleWindow &console = connected.console;
        QVERIFY(console.ShowActive());
        QVERIFY(connected.Connect());
        console.txtSend()->setText("status");
        QPushButton *send = console.cmdSend();
        const QPointF middle = QRectF(send->rect()).center();
        int arrived = 0;
        int arrivedAtTheClick = -1;
        connect(send, &QPushButton::clicked, this, [&] { arrivedAtTheClick = arrived; });
        connect(connected.endpoint, &DatagramEndpoint::DataArrival, this, [&](qint64) {
            if (++arrived != 1)
                return;
            QCoreApplication::postEvent(send,
                                        new QMouseEvent(QEvent::MouseButtonPress, middle, send->mapToGlobal(middle),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(send,
                                        new QMouseEvent(QEvent::MouseButtonRelease, middle, send->mapToGlobal(middle),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
        const QList<Shown> burst = Burst("print replies", 300);
        connected.Send(burst);
        QTRY_COMPARE(arrived, 300);
        QVERIFY2(arrivedAtTheClick > 0 && arrivedAtTheClick < 300, qPrintable(QString::number(arrivedAtTheClick)));
        QTRY_COMPARE(connected.server.Received.size(), 2);
        QVERIFY(connected.server.Received.last().endsWith("\" status"));
        // What comes after the command sent is a new reply.
        QCOMPARE(connected.Log(), LogOf(burst, 300, {arrivedAtTheClick}));
    }

    // Replies that fill the log past its bound: its oldest lines go, and the console says so once,
    // on a line of its own after the text that made it drop them, the replies going on after it.
    void saysOnceThatTheLogDropsItsOldestLines()
    {
        ConnectedConsole connected;
        QVERIFY(connected.Connect());
        const QString said = "The log keeps its newest 4,000,000 characters: from here on its oldest lines are "
                             "dropped as new ones come.\n";
        // Lines of 100 characters, 14 to a datagram, sent a hundred datagrams at a time so that
        // the console's socket takes them all.
        const auto lines = [](int first, int count) {
            QByteArray text;
            for (int line = first; line < first + count; ++line)
                text += QByteArray::number(line).rightJustified(8, '0') + QByteArray(91, 'w') + '\n';
            return text;
        };
        const qsizetype most = ReplyLogLines::MostCharacters;
        int next = 0;
        const auto sendBatch = [&] {
            for (int datagram = 0; datagram < 100; ++datagram, next += 14)
                connected.server.Reply(Prefix + 'l' + lines(next, 14) + '\0');
            const QString last = QString::fromLatin1(lines(next - 14, 14));
            return QTest::qWaitFor([&] { return connected.Log().contains(last); });
        };
        while (connected.Log().size() + 1400 * 100 <= most)
            QVERIFY(sendBatch());
        QCOMPARE(connected.Log().count(said), 0);
        QVERIFY(sendBatch());
        QCOMPARE(connected.Log().count(said), 1);
        const qsizetype saidAt = connected.Log().indexOf(said);
        QVERIFY(saidAt >= 100);
        QVERIFY(QRegularExpression("^\\d{8}w{91}\n$").match(connected.Log().mid(saidAt - 100, 100)).hasMatch());
        QVERIFY(sendBatch());
        QCOMPARE(connected.Log().count(said), 1);
        QVERIFY(connected.Log().endsWith(QString::fromLatin1(lines(next - 14, 14))));
        QVERIFY(connected.Log().size() <= most);
        QVERIFY(!connected.Log().startsWith(Banner));
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

QTEST_MAIN(TestReplyLog)
#include "test_replylog.moc"
