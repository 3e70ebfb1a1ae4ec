#include "endpoint.h"
#include "fixtures.h"
#include "freshrun.h"
#include "loopbackserver.h"
#include "manualclock.h"
#include "protocol.h"
#include "replyassembler.h"
#include "scriptedresolver.h"
#include "scriptedtcpserver.h"
#include "sourcepacket.h"
#include "sourcesession.h"
#include "statspoller.h"

#include <QMetaEnum>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

const QByteArray ChallengeNumber("2876193554"); // the one challenge-reply.bin hands out
const QByteArray ThreeNames("Alpha<br>Bravo<br>Charlie<br><br><br><br><br><br><br>");
const QByteArray OnePlayer = QByteArray(4, '\xFF') +
                             "luserid : uniqueid : name\n------ : ---------: ----\n"
                             "     2 : 1 : Solo\n1 users\n" +
                             '\0' + '\0';
// A reject of another kind than the password's or a ban's, in the reject layout, its words without
// a full stop.
const QByteArray OtherReject = QByteArray(4, '\xFF') + "9Remote console disabled\n" + '\0';
// What the status line says after the words of a first refusal of the password over UDP.
const QString FirstRefusal =
    QStringLiteral("1 refusal from this server within 30 seconds: with ReHLDS's defaults (a ban for good after 5), 4 "
                   "more wrong passwords would ban this computer's address. No poll goes with that password again: "
                   "correct the password box, and the next poll uses it.");
const QDateTime Noon(QDate(2024, 5, 6), QTime(12, 0, 5));

template <typename Enum> QString NameOf(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value)));
}

// The command a datagram to the server carries: its last word.
QByteArray CommandOf(const QByteArray &datagram)
{
    return datagram.mid(datagram.lastIndexOf(' ') + 1);
}

// What the system says when a file is made in a folder that is not there, without the full stop
// Windows ends it with: the status line gives its own.
QString ReasonForAMissingFolder(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("probe")));
    if (file.open(QIODevice::WriteOnly))
        return {};
    QString reason = file.errorString();
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

// A step of a phases row, and the steps it lets run inside the event pass it makes: the session's
// Open for Start, the four-second wait for Stop and close.
struct Step {
    QString name;
    QList<Step> inner;
};

// "start stop(close) close": words are steps, brackets hold a step's inner steps.
QList<Step> ParseSteps(const QString &text, qsizetype &at)
{
    QList<Step> steps;
    while (at < text.size()) {
        const QChar next = text.at(at++);
        if (next == u')')
            break;
        if (next == u'(') {
            steps.last().inner = ParseSteps(text, at);
        } else if (next != u' ') {
            steps.append({QString(next), {}});
            while (at < text.size() && !QStringLiteral(" ()").contains(text.at(at)))
                steps.last().name += text.at(at++);
        }
    }
    return steps;
}

// The password a poll datagram carries, between its quotes.
QByteArray PasswordOf(const QByteArray &datagram)
{
    const qsizetype open = datagram.indexOf('"');
    return datagram.mid(open + 1, datagram.lastIndexOf('"') - open - 1);
}

// What a server sends for an answer, given in a row: fixture names, or over TCP "id:<n>" for the
// two packets a Source server answers a login with, the second carrying that id ("id:request":
// the login's own).
QByteArray AnswerBytes(const QStringList &answer, qint32 loginId = 0)
{
    QByteArray bytes;
    for (const QString &part : answer) {
        if (!part.startsWith(QStringLiteral("id:"))) {
            bytes += Fixture(part);
            continue;
        }
        const QString id = part.mid(3);
        bytes += EncodeSourcePacket({loginId, SourcePacket::ResponseValue, {}}) +
                 EncodeSourcePacket(
                     {id == QStringLiteral("request") ? loginId : id.toInt(), SourcePacket::AuthResponse, {}});
    }
    return bytes;
}

// A poller on the manual clock, with its own page folder, polling a loopback server; it keeps
// every phase it passes through and every status line it tells.
struct Poller {
    FreshServerMemory freshRun;
    ManualClock clock;
    LoopbackServer server;
    LoopbackServer *polled = &server;
    // A server of both protocols, for the rows over TCP: its TCP side on the port number the
    // loopback server holds for TCP. Engaged by ListenOverTcp.
    std::optional<ScriptedTcpServer> tcp;
    QTemporaryDir dir;
    const QString pageFolder = dir.filePath(QStringLiteral("www"));
    const QString page = pageFolder + QStringLiteral("/marbrel.html");
    StatsPoller poller;
    QStringList phases;
    QList<StatusLine> lines;
    int arrivals = 0;
    bool tickingDuringAWait = false;
    QByteArray box = "secret"; // what the password box holds, as SetBox puts it there
    QList<QByteArray> heardBefore;

    Poller()
    {
        QDir(dir.path()).mkdir(QStringLiteral("www"));
        poller.SetClock([] { return Noon; });
        poller.SetPassword(box);
        poller.SetPageTitle(QStringLiteral("Friday Night"));
        poller.SetPageFolder(pageFolder);
        QObject::connect(&poller, &StatsPoller::PhaseChanged, &poller,
                         [this](StatsPoller::Phase phase) { phases.append(NameOf(phase)); });
        QObject::connect(&poller, &StatsPoller::StatusChanged, &poller,
                         [this](const StatusLine &line) { lines.append(line); });
        QObject::connect(Endpoint(), &DatagramEndpoint::DataArrival, &poller, [this] { ++arrivals; });
    }

    DatagramEndpoint *Endpoint() const { return poller.findChild<DatagramEndpoint *>(QStringLiteral("wsk2")); }
    ClockTimer *Timer() const { return poller.findChild<ClockTimer *>(QStringLiteral("tmrWeb")); }
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(polled->Port()); }
    QString Status() const { return lines.isEmpty() ? QString() : lines.last().Whole(); }

    // Starts polling every given seconds and answers the challenge; true once the session has
    // said the server speaks UDP, so that polls go out.
    bool StartAnswered(int seconds)
    {
        if (poller.Start(QStringLiteral("127.0.0.1"), polled->Port(), seconds) != StatsPoller::StartResult::Started ||
            polled->Receive() != ChallengeRequestPacket())
            return false;
        QSignalSpy arrived(poller.findChild<DatagramEndpoint *>(QStringLiteral("wsk2")),
                           &DatagramEndpoint::DataArrival);
        polled->Reply(Fixture(QStringLiteral("challenge-reply.bin")));
        return QTest::qWaitFor([&] { return !arrived.isEmpty(); });
    }

    // The next datagram the server receives: one sent at once, else the next poll's.
    QByteArray NextDatagram(bool *atOnce = nullptr)
    {
        QByteArray datagram = polled->Receive(200);
        if (atOnce)
            *atOnce = !datagram.isEmpty();
        if (datagram.isEmpty() && Timer()->isActive()) {
            clock.Advance(Timer()->remainingTime());
            datagram = polled->Receive();
        }
        return datagram;
    }

    // Gives the poller datagrams and lets the reply end as a quiet gap would end it, once all
    // have come.
    bool Answer(const QList<QByteArray> &datagrams)
    {
        const int before = arrivals;
        for (const QByteArray &datagram : datagrams)
            polled->Reply(datagram);
        if (!QTest::qWaitFor([&] { return arrivals >= before + datagrams.size(); }))
            return false;
        clock.Advance(ReplyAssembler::QuietGapMs);
        return true;
    }
    bool Answer(const QByteArray &datagram) { return Answer(QList<QByteArray>{datagram}); }
    bool AnswerNextPoll(const QByteArray &datagram) { return !NextDatagram().isEmpty() && Answer(datagram); }

    // Runs a step of the poller, what it lets run inside its event pass, and says what it answered,
    // with the seconds of its wait. A wait moves on a second at each event pass of its own, as on
    // the real clock; one that outlasts ten seconds is ended, so that the case fails, not hangs.
    QString Run(const QString &name, const std::function<void()> &during = {})
    {
        const bool waits = name == QStringLiteral("stop") || name == QStringLiteral("close");
        int seconds = 0;
        QObject pass; // gone with the step: what a step that made no event pass did not run stays undone
        std::function<void()> aSecond = [&] {
            ++seconds;
            clock.Advance(1000);
            if (seconds < 10)
                QMetaObject::invokeMethod(&pass, aSecond, Qt::QueuedConnection);
            else
                clock.Advance(60000);
        };
        QMetaObject::invokeMethod(
            &pass,
            [&] {
                if (waits && Timer()->isActive())
                    tickingDuringAWait = true;
                if (during)
                    during();
                if (waits)
                    aSecond();
            },
            Qt::QueuedConnection);
        QString answer = Perform(name);
        if (seconds > 0)
            answer += QStringLiteral(":%1s").arg(seconds);
        return answer;
    }

    QStringList Run(const QList<Step> &steps)
    {
        QStringList answers;
        for (const Step &step : steps) {
            QStringList inner;
            const QString answer = Run(step.name, [&] { inner = Run(step.inner); });
            answers += inner;
            answers.append(answer);
        }
        return answers;
    }

    QString Perform(const QString &name)
    {
        if (name == QStringLiteral("start"))
            return NameOf(poller.Start(QStringLiteral("127.0.0.1"), polled->Port(), 1));
        if (name == QStringLiteral("start@blank"))
            return NameOf(poller.Start(QStringLiteral("  "), polled->Port(), 1));
        if (name == QStringLiteral("stop"))
            return NameOf(poller.Stop());
        if (name == QStringLiteral("tick")) { // the next tick, whose poll no answer follows
            clock.Advance(Timer()->remainingTime());
            for (QByteArray datagram; !(datagram = polled->Receive(200)).isEmpty();) {
                if (datagram.endsWith(" users"))
                    return QStringLiteral("Polled");
                heardBefore.append(datagram);
            }
            return QStringLiteral("NoPoll");
        }
        if (name == QStringLiteral("close")) {
            const StatsPoller::CloseAnswer answer = poller.BeginClose();
            if (answer == StatsPoller::CloseAnswer::Begun)
                poller.FinishClose();
            return NameOf(answer);
        }
        qFatal("no step %s", qPrintable(name));
    }

    // Every datagram the server has not yet read, or that a tick step read on its way to the poll.
    QList<QByteArray> Heard()
    {
        QList<QByteArray> heard = std::exchange(heardBefore, {});
        for (QByteArray datagram; !(datagram = polled->Receive(200)).isEmpty();)
            heard.append(datagram);
        return heard;
    }

    // Known to speak TCP, as from an earlier session: the login goes at Start, without waiting
    // for the challenge.
    bool ListenOverTcp()
    {
        tcp.emplace(server.HandOverTcpPort());
        ServerProtocols::OfThisRun().Remember(QHostAddress::LocalHost, server.Port(), ConsoleProtocol::Tcp);
        return tcp->server.isListening();
    }

    // Starts polling every second and answers the login with the answer given; true once the
    // session has said the server speaks TCP. The login carries the password as it is now.
    bool StartOverTcp(const QStringList &answer, const QByteArray &password)
    {
        const qsizetype before = lines.size();
        if (poller.Start(QStringLiteral("127.0.0.1"), server.Port(), 1) != StatsPoller::StartResult::Started)
            return false;
        const std::optional<SourcePacket> login = tcp->Receive();
        if (!login || login->Type != SourcePacket::Auth || login->Body != password)
            return false;
        tcp->Write(AnswerBytes(answer, login->Id));
        return QTest::qWaitFor([&] {
            return std::any_of(lines.begin() + before, lines.end(), [](const StatusLine &line) {
                return line.Whole().contains(QStringLiteral("this session uses TCP"));
            });
        });
    }

    // Starts polling every second, over UDP or TCP, and answers the first poll (over TCP the login
    // at Start) with the answer given; true once that poll went with the password as it is now.
    bool StartAndAnswerFirstPoll(const QString &protocol, const QStringList &answer)
    {
        const QByteArray password = box;
        if (protocol == QStringLiteral("tcp"))
            return (tcp || ListenOverTcp()) && StartOverTcp(answer, password);
        if (!StartAnswered(1) || NextDatagram() != BuildCommandPacket(ChallengeNumber, password, "users"))
            return false;
        QList<QByteArray> datagrams;
        for (const QString &name : answer)
            datagrams.append(Fixture(name));
        return Answer(datagrams);
    }

    // What the server hears now: over UDP the challenge requests (answered at once) and the
    // polls with their passwords, over TCP the logins and the commands.
    QStringList HeardNow()
    {
        QStringList heard;
        if (tcp) {
            while (const std::optional<SourcePacket> packet = tcp->Receive(200)) {
                if (packet->Type == SourcePacket::Auth)
                    heard.append(QStringLiteral("login with ") + QString::fromLatin1(packet->Body));
                else if (packet->Type == SourcePacket::Command)
                    heard.append(QString::fromLatin1(packet->Body));
            }
            return heard;
        }
        for (QByteArray datagram; !(datagram = polled->Receive(200)).isEmpty();) {
            if (datagram == ChallengeRequestPacket()) {
                heard.append(QStringLiteral("challenge"));
                polled->Reply(Fixture(QStringLiteral("challenge-reply.bin")));
            } else {
                heard.append(QString::fromLatin1(CommandOf(datagram) + " with " + PasswordOf(datagram)));
            }
        }
        return heard;
    }

    // What the server hears from now to the next poll's time, that poll's included.
    QString HeardThroughTheNextTick()
    {
        QStringList heard = HeardNow();
        clock.Advance(Timer()->remainingTime());
        heard += HeardNow();
        return heard.join(QStringLiteral("; "));
    }

    void SetBox(const QByteArray &text)
    {
        box = text;
        poller.SetPassword(text);
    }
};

} // namespace

// The controller of the statistics window, without a window: its phases, the list command it
// chooses, the status lines it tells and the pages it writes, on the manual clock.
class TestStatsPoller : public QObject
{
    Q_OBJECT

private slots:
    // Steps as the window takes them (a close is BeginClose, then FinishClose once begun); each
    // row gives the phases passed through, what each step answered with the seconds it waited
    // (an inner step's answer comes before its outer one's), and the challenges the server heard.
    void movesThroughItsPhases_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("phases");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("challenges");

        const auto row = [](const char *name, const char *steps, const char *phases, const char *answers,
                            int challenges) {
            QTest::newRow(name) << QString::fromLatin1(steps) << QString::fromLatin1(phases)
                                << QString::fromLatin1(answers) << challenges;
        };
        row("start, stop", "start stop", "Opening Polling Stopping Idle", "Started Nothing:4s", 1);
        row("stop, then start again", "start stop start", "Opening Polling Stopping Idle Opening Polling",
            "Started Nothing:4s Started", 2);
        // A close waits only for the answer to a poll on its way.
        row("start, close", "start close", "Opening Polling Closing Closed", "Started Begun", 1);
        row("start, tick, close", "start tick close", "Opening Polling Closing Closed", "Started Polled Begun:4s", 1);
        row("close before any start", "close", "Closing Closed", "Begun", 0);
        row("a close during Stop's wait is carried out after it", "start stop(close) close",
            "Opening Polling Stopping StopThenClose Idle Closing Closed", "Started NotNow Close:4s Begun", 1);
        row("two closes during Stop's wait ask for one", "start stop(close close)",
            "Opening Polling Stopping StopThenClose Idle", "Started NotNow NotNow Close:4s", 1);
        row("a close during the close's wait waits for it", "start tick close(close)", "Opening Polling Closing Closed",
            "Started Polled NotNow Begun:4s", 1);
        row("nothing starts polling during the close's wait", "start tick close(start stop)",
            "Opening Polling Closing Closed", "Started Polled NotIdle Nothing Begun:4s", 1);
        row("nothing starts polling during Stop's wait", "start stop(start)", "Opening Polling Stopping Idle",
            "Started NotIdle Nothing:4s", 1);
        row("a close while the session opens: Start polls nothing", "start(close)", "Opening Closing Closed",
            "Begun NotIdle", 1);
        row("closed stays closed", "close close start stop", "Closing Closed", "Begun AlreadyClosed NotIdle Nothing",
            0);
        row("Stop without polling does nothing", "stop", "", "Nothing", 0);
        row("an address left blank, then one given", "start@blank start", "Opening Idle Opening Polling",
            "HostNotFound Started", 1);
    }
    void movesThroughItsPhases()
    {
        QFETCH(QString, steps);
        QFETCH(QString, phases);
        QFETCH(QString, answers);
        QFETCH(int, challenges);

        Poller p;
        qsizetype at = 0;
        QCOMPARE(p.Run(ParseSteps(steps, at)).join(u' '), answers);
        QCOMPARE(p.phases.join(u' '), phases);
        QCOMPARE(p.poller.CurrentPhase() == StatsPoller::Phase::Polling, p.Timer()->isActive());
        QVERIFY2(!p.tickingDuringAWait, "a poll timer ran during a wait");
        QCOMPARE(p.Heard(), QList<QByteArray>(challenges, ChallengeRequestPacket()));
        if (p.poller.CurrentPhase() != StatsPoller::Phase::Polling)
            QCOMPARE(p.Endpoint()->State(), 0);
    }

    // A name is looked up without blocking: Start returns at once and polls nothing until the
    // address is known (each would wait for it, and all would go at once); a name that names no
    // computer is said, and polling ends, so Start may try again.
    void looksTheNameUpBeforeItPolls_data()
    {
        QTest::addColumn<bool>("found");
        QTest::newRow("found") << true;
        QTest::newRow("no such name") << false;
    }
    void looksTheNameUpBeforeItPolls()
    {
        QFETCH(bool, found);
        ScriptedResolver resolver;
        Poller p;
        const QString name = QStringLiteral("slow.example");
        QCOMPARE(p.poller.Start(name, p.server.Port(), 1), StatsPoller::StartResult::Started);
        QCOMPARE(p.phases.last(), QStringLiteral("Polling"));
        for (int tick = 0; tick < 5; ++tick)
            p.clock.Advance(1000);
        QVERIFY(p.Status().endsWith(
            QStringLiteral("Waiting for the first player list from slow.example:%1. Looking up slow.example: what is "
                           "sent waits until its address is known.")
                .arg(p.server.Port())));
        QVERIFY(resolver.Answer(name, found ? QHostAddress::LocalHost : QHostAddress()));
        if (!found) {
            QVERIFY(p.Status().endsWith(
                QStringLiteral(" Cannot find the server slow.example: no computer of that name is known. Check the "
                               "address.")));
            QCOMPARE(p.phases.last(), QStringLiteral("Idle"));
            QVERIFY(!p.Timer()->isActive());
            QCOMPARE(p.server.Receive(200), QByteArray());
            return;
        }
        QCOMPARE(p.server.Receive(), ChallengeRequestPacket());
        QCOMPARE(p.server.Receive(200), QByteArray()); // the ticks during the lookup polled nothing
        p.clock.Advance(1000);
        QVERIFY(p.server.Receive().endsWith("users"));
    }

    // The answer to the last poll may come while Stop or the close waits: it still rewrites the
    // page and no poll follows it. Stop's wait lasts its four seconds; the close's ends with the
    // answer, the only thing it waits for.
    void aReplyDuringTheWaitStillWritesThePage_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines"); // after the page's, %T the time
        QTest::newRow("Stop's wait") << "stop"
                                     << "Nothing:4s" << QStringList{QStringLiteral("%T Stopped.")};
        QTest::newRow("the close's wait") << "close"
                                          << "Begun:1s" << QStringList();
    }
    void aReplyDuringTheWaitStillWritesThePage()
    {
        QFETCH(QString, step);
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);

        Poller p;
        QVERIFY(p.StartAnswered(1));
        QVERIFY(p.NextDatagram().endsWith(" users"));
        const qsizetype before = p.lines.size();
        bool writtenDuringWait = false;
        bool sessionOpenDuringWait = false;
        QCOMPARE(p.Run(step,
                       [&] {
                           p.polled->Reply(Fixture(QStringLiteral("users-10.bin")));
                           writtenDuringWait = QTest::qWaitFor([&] { return FileBytes(p.page).contains("Juliett"); });
                           sessionOpenDuringWait = p.Endpoint()->State() != 0;
                       }),
                 answer);
        QVERIFY(writtenDuringWait);
        QVERIFY(sessionOpenDuringWait);
        QCOMPARE(p.Endpoint()->State(), 0);
        QVERIFY(FileBytes(p.page).contains("<title>Friday Night - "));
        const QString time = StampFor(Noon, QLocale::system()).time;
        QStringList told;
        for (const StatusLine &line : p.lines.mid(before))
            told.append(line.Whole());
        QStringList expected{QStringLiteral("%T Page written with 10 players: %P.")};
        expected += lines;
        for (QString &line : expected)
            line.replace(QStringLiteral("%T"), time).replace(QStringLiteral("%P"), QDir::toNativeSeparators(p.page));
        QCOMPARE(told, expected);
        QCOMPARE(p.Heard(), QList<QByteArray>());
    }

    // The close waits only while an answer may still come: for a poll sent within the silence
    // time and not answered yet, until its answer comes or four seconds have passed.
    void theCloseWaitsOnlyForAnAnswerOnItsWay_data()
    {
        QTest::addColumn<QString>("before"); // what happened before the close
        QTest::addColumn<bool>("answerDuringTheWait");
        QTest::addColumn<int>("waitedMs");
        QTest::newRow("nothing polled") << "started" << false << 0;
        QTest::newRow("the last poll answered") << "answered" << false << 0;
        QTest::newRow("a poll on its way, no answer") << "polled" << false << 4000;
        QTest::newRow("a poll on its way, answered during the wait")
            << "polled" << true << 1500 + ReplyAssembler::QuietGapMs;
        QTest::newRow("the last poll older than the silence time") << "silent" << false << 0;
    }
    void theCloseWaitsOnlyForAnAnswerOnItsWay()
    {
        QFETCH(QString, before);
        QFETCH(bool, answerDuringTheWait);
        QFETCH(int, waitedMs);
        Poller p;
        QVERIFY(p.StartAnswered(1));
        if (before != "started")
            QVERIFY(p.NextDatagram().endsWith(" users"));
        if (before == "answered")
            QVERIFY(p.Answer(OnePlayer));
        if (before == "silent") {
            p.poller.SetPassword({}); // the ticks from now on send nothing
            p.clock.Advance(5000);
            QVERIFY(p.Status().contains("No answer from"));
        }

        bool waitingAtTheLastMillisecond = false;
        if (answerDuringTheWait) {
            QTimer::singleShot(0, &p.poller, [&] {
                p.clock.Advance(1500);
                QVERIFY(p.Answer(OnePlayer));
            });
        } else if (waitedMs > 0) {
            QTimer::singleShot(0, &p.poller, [&] {
                p.clock.Advance(waitedMs - 1);
                QTimer::singleShot(0, &p.poller, [&] {
                    waitingAtTheLastMillisecond = p.poller.CurrentPhase() == StatsPoller::Phase::Closing;
                    p.clock.Advance(1);
                });
            });
        }
        // A wait that outlasts its time is pushed to its end, so that the case fails, not hangs.
        QTimer overdue;
        overdue.setSingleShot(true);
        connect(&overdue, &QTimer::timeout, &p.poller, [&] { p.clock.Advance(60000); });
        overdue.start(10000);
        const qint64 closed = p.clock.NowMs();
        QCOMPARE(p.poller.BeginClose(), StatsPoller::CloseAnswer::Begun);
        p.poller.FinishClose();
        overdue.stop();

        QCOMPARE(p.clock.NowMs() - closed, waitedMs);
        QCOMPARE(waitingAtTheLastMillisecond, !answerDuringTheWait && waitedMs > 0);
        QCOMPARE(p.Endpoint()->State(), 0);
        QCOMPARE(FileBytes(p.page).contains("Solo"), before == "answered" || answerDuringTheWait);
    }

    // users lists the players of GoldSrc servers; a server that does not know it (it says so, or
    // answers with nothing) is asked for its status at once and from then on. A server that has
    // listed its users has them: a stray answer later changes nothing.
    void choosesTheListCommand_data()
    {
        QTest::addColumn<QString>("answers"); // to the polls in turn; "none" leaves one unanswered
        QTest::addColumn<QString>("commands");
        QTest::newRow("a server with users") << "users-3 users-3"
                                             << "users; users; users";
        QTest::newRow("no users command: its status at once, and after") << "unknown-command status-3"
                                                                         << "users; status at once; status";
        QTest::newRow("nothing at all to users is no users command") << "empty-result status-3"
                                                                     << "users; status at once; status";
        QTest::newRow("an empty answer after a list changes nothing") << "users-3 empty-result"
                                                                      << "users; users; users";
        // The password corrected after the refusal, for the next poll to go.
        QTest::newRow("a refusal is no answer to users") << "bad-password users-3"
                                                         << "users; users; users";
        QTest::newRow("no status either: status stays") << "unknown-command unknown-command"
                                                        << "users; status at once; status";
        QTest::newRow("silence is no answer to users") << "none none"
                                                       << "users; users; users";
    }
    void choosesTheListCommand()
    {
        QFETCH(QString, answers);
        QFETCH(QString, commands);

        Poller p;
        QVERIFY(p.StartAnswered(1));
        QStringList sent;
        QByteArray password = "secret";
        const QStringList replies = answers.split(u' ');
        for (qsizetype index = 0; index <= replies.size(); ++index) {
            bool atOnce = false;
            const QByteArray datagram = p.NextDatagram(&atOnce);
            QVERIFY(datagram.startsWith(BuildCommandPacket(ChallengeNumber, password, {})));
            sent.append(QString::fromLatin1(CommandOf(datagram)) + (atOnce ? QStringLiteral(" at once") : QString()));
            if (index < replies.size() && replies.at(index) != QStringLiteral("none"))
                QVERIFY(p.Answer(Fixture(replies.at(index) + QStringLiteral(".bin"))));
            if (index < replies.size() && replies.at(index) == QStringLiteral("bad-password"))
                p.poller.SetPassword(password = "corrected");
        }
        QCOMPARE(sent.join(QStringLiteral("; ")), commands);
    }

    // The choice holds for the server it was made for: after Stop, Start with the same one asks
    // for its status at once; another server is asked for users first.
    void keepsTheChoiceForItsServer_data()
    {
        QTest::addColumn<bool>("sameServer");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("the same server again") << true << QByteArray("status");
        QTest::newRow("another server") << false << QByteArray("users");
    }
    void keepsTheChoiceForItsServer()
    {
        QFETCH(bool, sameServer);
        QFETCH(QByteArray, command);

        Poller p;
        LoopbackServer other;
        QVERIFY(p.StartAnswered(1));
        QVERIFY(p.AnswerNextPoll(Fixture(QStringLiteral("unknown-command.bin"))));
        QCOMPARE(CommandOf(p.NextDatagram()), QByteArray("status"));
        QCOMPARE(p.Run(QStringLiteral("stop")), QStringLiteral("Nothing:4s"));

        if (!sameServer)
            p.polled = &other;
        QVERIFY(p.StartAnswered(1));
        QCOMPARE(CommandOf(p.NextDatagram()), command);
    }

    // One line says what happened last, after its time of day from the page clock; a line that
    // names the page keeps its path apart.
    void tellsWhatHappenedLast_data()
    {
        QTest::addColumn<int>("seconds");
        // Datagrams (fixture names) that answer the polls in turn; missing-folder points the page
        // at a folder that is not there, box:<text> puts the text in the password box, tick lets
        // the next poll's time come, silence lets the clock run unanswered, stop stops. A row
        // that begins with unanswered leaves the challenge unanswered.
        QTest::addColumn<QString>("events");
        // %T the time, %S the server, %P the page, %M the page in the missing folder, %R the
        // system's reason for it
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("after");

        const auto row = [](const char *name, int seconds, const char *events, const QString &before,
                            const char *path = "", const char *after = "") {
            QTest::newRow(name) << seconds << QString::fromUtf8(events) << before << QString::fromLatin1(path)
                                << QString::fromLatin1(after);
        };
        // A GoldSrc server's protocol is not said: the line is Start's own.
        row("started", 1, "", QStringLiteral("%T Waiting for the first player list from %S."));
        row("an interval of 0", 0, "",
            QStringLiteral("%T Asked %S for a challenge. An interval of 0 asks for no player list, so the page is left "
                           "as it is."));
        row("page written", 1, "users-3", QStringLiteral("%T Page written with 3 players: "), "%P", ".");
        row("one player", 1, "one-player", QStringLiteral("%T Page written with 1 player: "), "%P", ".");
        row("page not written", 1, "missing-folder users-3", QStringLiteral("%T Cannot write "), "%M", ": %R.");
        row("the password refused", 1, "bad-password",
            QStringLiteral("%T The server refused the password: Bad rcon_password. ") + FirstRefusal);
        row("two passwords refused", 1, "bad-password box:other bad-password",
            QStringLiteral("%T The server refused the password: Bad rcon_password. 2 refusals from this server within "
                           "30 seconds: with ReHLDS's defaults (a ban for good after 5), 3 more wrong passwords would "
                           "ban this computer's address. No poll goes with that password again: correct the password "
                           "box, and the next poll uses it."));
        const char *banned = "real-engines/2027-01/rehlds-banned-after-wrong-polls/001";
        row("banned", 1, banned,
            QStringLiteral("%T The server refused: You have been banned from this server. It has banned this "
                           "computer's address: nothing more is polled until Stop and Start."));
        row("another reject", 1, "other-reject", QStringLiteral("%T The server refused: Remote console disabled."));
        row("no poll with the refused password", 1, "bad-password tick",
            QStringLiteral("%T No poll sent: the server refused the password in the box. Correct it, and the next "
                           "poll uses it."));
        row("no poll after a ban", 1, (QByteArray(banned) + " tick").constData(),
            QStringLiteral("%T No poll sent: the server has banned this computer's address. Nothing more is polled "
                           "until Stop and Start."));
        row("no poll with the password box empty", 1, "box: tick",
            QStringLiteral("%T No poll sent: the password box is empty, and a server counts an empty password as a "
                           "wrong one."));
        row("no poll with a quote in the password", 1, "box:se\"cret tick",
            QStringLiteral("%T No poll sent: the password holds a double quote (\"), which a GoldSrc server cannot "
                           "receive: the password goes between double quotes, and nothing in it is escaped."));
        row("no poll with a password beyond the code page", 1, "box:\u043F\u0430\u0440\u043E\u043B\u044C tick",
            QStringLiteral("%T No poll sent: the password holds the character \"\u043F\" (U+043F), which %S cannot "
                           "receive: a GoldSrc server reads what it is sent in the Windows-1252 code page until it has "
                           "sent text in UTF-8 itself."));
        row("challenge renewed", 1, "real-engines/rehlds-badchallenge-1",
            QStringLiteral("%T The server no longer knew the challenge (No challenge for your address.); a new one "
                           "has been asked for, and the next poll uses it."));
        row("no list in the answer", 1, "echo-hello",
            QStringLiteral("%T The answer to users holds no player list: hello"));
        row("an empty answer after a list", 1, "users-3 empty-result",
            QStringLiteral("%T The answer to users holds no player list."));
        row("no users command", 1, "unknown-command",
            QStringLiteral("%T %S has no users command; its status is read instead."));
        row("no status command either", 1, "unknown-command unknown-command",
            QStringLiteral("%T The answer to status holds no player list: Unknown command: frobnicate"));
        row("no answer in twice the interval", 4, "silence", QStringLiteral("%T No answer from %S in 8 seconds."));
        row("no answer, never said sooner than five seconds", 1, "silence",
            QStringLiteral("%T No answer from %S in 5 seconds."));
        row("nothing answered, over UDP or TCP", 0, "unanswered silence",
            QStringLiteral("%T Nothing answered at %S in 5 seconds, over UDP or TCP: check the address and the port, "
                           "and that the server is running."));
        row("stopped", 1, "stop", QStringLiteral("%T Stopped."));
    }
    void tellsWhatHappenedLast()
    {
        QFETCH(int, seconds);
        QFETCH(QString, events);
        QFETCH(QString, before);
        QFETCH(QString, path);
        QFETCH(QString, after);

        Poller p;
        const QString missing = p.dir.filePath(QStringLiteral("missing"));
        if (events.startsWith(QStringLiteral("unanswered")))
            QCOMPARE(p.poller.Start(QStringLiteral("127.0.0.1"), p.polled->Port(), seconds),
                     StatsPoller::StartResult::Started);
        else
            QVERIFY(p.StartAnswered(seconds));
        for (const QString &event : events.split(u' ', Qt::SkipEmptyParts)) {
            if (event == QStringLiteral("unanswered"))
                continue;
            if (event == QStringLiteral("missing-folder"))
                p.poller.SetPageFolder(missing);
            else if (event.startsWith(QStringLiteral("box:")))
                p.poller.SetPassword(event.mid(4));
            else if (event == QStringLiteral("tick"))
                p.clock.Advance(p.Timer()->remainingTime());
            else if (event == QStringLiteral("other-reject"))
                QVERIFY(p.AnswerNextPoll(OtherReject));
            else if (event == QStringLiteral("silence"))
                p.clock.Advance(30000);
            else if (event == QStringLiteral("stop"))
                QCOMPARE(p.Run(event), QStringLiteral("Nothing:4s"));
            else if (event == QStringLiteral("one-player"))
                QVERIFY(p.AnswerNextPoll(OnePlayer));
            else
                QVERIFY(p.AnswerNextPoll(Fixture(event + QStringLiteral(".bin"))));
        }
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("%T"), StampFor(Noon, QLocale::system()).time)
                .replace(QStringLiteral("%S"), p.Server())
                .replace(QStringLiteral("%P"), QDir::toNativeSeparators(p.page))
                .replace(QStringLiteral("%M"),
                         QDir::toNativeSeparators(QDir(missing).filePath(QStringLiteral("marbrel.html"))))
                .replace(QStringLiteral("%R"), ReasonForAMissingFolder(missing));
        };
        QTRY_COMPARE(p.Status(), expand(before + path + after));
        QCOMPARE(p.lines.last().before, expand(before));
        QCOMPARE(p.lines.last().path, expand(path));
        QCOMPARE(p.lines.last().after, expand(after));
    }

    // The boxes may change while polling: each poll takes the password as it is then, each page
    // the title and the folder.
    void takesThePasswordTitleAndFolderAsTheyAreAtEachPoll()
    {
        Poller p;
        p.poller.SetPassword("first");
        QVERIFY(p.StartAnswered(1));
        QCOMPARE(p.NextDatagram(), BuildCommandPacket(ChallengeNumber, "first", "users"));
        QVERIFY(p.Answer(Fixture(QStringLiteral("users-3.bin"))));
        const PageStamp stamp = StampFor(Noon, QLocale::system());
        QTRY_COMPARE(FileBytes(p.page), StatsPageText(QStringLiteral("Friday Night"), ThreeNames, stamp));

        const QString otherFolder = p.dir.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkdir(otherFolder));
        p.poller.SetPassword("second");
        p.poller.SetPageTitle(QStringLiteral("Saturday"));
        p.poller.SetPageFolder(otherFolder);
        QCOMPARE(p.NextDatagram(), BuildCommandPacket(ChallengeNumber, "second", "users"));
        QVERIFY(p.Answer(Fixture(QStringLiteral("users-3.bin"))));
        QTRY_COMPARE(FileBytes(QDir(otherFolder).filePath(QStringLiteral("marbrel.html"))),
                     StatsPageText(QStringLiteral("Saturday"), ThreeNames, stamp));
        QCOMPARE(FileBytes(p.page), StatsPageText(QStringLiteral("Friday Night"), ThreeNames, stamp));
    }

    // Only the server's refusal of the password, or its ban, keeps the password from the next
    // polls: a stale challenge's pair, a reject of another kind and any login answer over TCP but
    // -1 leave the next poll to go. Each row answers the first poll, sent with "first" (over TCP
    // the login at Start), and gives what the server hears through the next poll's time.
    void countsOnlyRefusalsOfThePassword_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QString>("heard");

        const QString nothing;
        const QString users = QStringLiteral("users with first");
        QTest::newRow("Bad rcon_password.") << "udp" << QStringList{"bad-password.bin"} << nothing;
        QTest::newRow("ReHLDS's wrong password")
            << "udp" << QStringList{"real-engines/2027-01/rehlds-wrong-password/001.bin"} << nothing;
        QTest::newRow("no password set on the server") << "udp" << QStringList{"no-password-set.bin"} << nothing;
        QTest::newRow("ReHLDS's ban") << "udp"
                                      << QStringList{"real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin"}
                                      << nothing;
        QTest::newRow("a stale challenge: Bad challenge., then Bad rcon_password.")
            << "udp" << QStringList{"bad-challenge.bin", "bad-password.bin"} << "challenge; " + users;
        QTest::newRow("no challenge for the address")
            << "udp" << QStringList{"real-engines/rehlds-badchallenge-1.bin"} << "challenge; " + users;
        QTest::newRow("a login answered with -1")
            << "tcp" << QStringList{"real-engines/2027-01/tcp-practice-wrong-password/001.bin"} << nothing;
        QTest::newRow("a login answered with 0") << "tcp"
                                                 << QStringList{"real-engines/2027-01/tcp-gorcon-auth-id0/001.bin",
                                                                "real-engines/2027-01/tcp-gorcon-auth-id0/002.bin"}
                                                 << "users";
        QTest::newRow("a login answered with its own id") << "tcp" << QStringList{"id:request"} << "users";
        QTest::newRow("a login answered with another id") << "tcp" << QStringList{"id:7"} << "users";
    }
    void countsOnlyRefusalsOfThePassword()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, answer);
        QFETCH(QString, heard);

        Poller p;
        p.SetBox("first");
        QVERIFY(p.StartAndAnswerFirstPoll(protocol, answer));
        QCOMPARE(p.HeardThroughTheNextTick(), heard);
    }

    // The password refused is the one the refused poll went with, whatever the box holds when the
    // refusal comes: a poll with another text goes, and the refused text stays back.
    void keepsBackThePasswordThePollWentWith_data()
    {
        QTest::addColumn<QByteArray>("boxAtTheRefusal");
        QTest::addColumn<QByteArray>("boxAtTheTick");
        QTest::addColumn<QString>("heard");
        QTest::newRow("the box as the poll went") << QByteArray("first") << QByteArray("first") << QString();
        QTest::newRow("the box changed before the refusal came")
            << QByteArray("second") << QByteArray("second") << QStringLiteral("users with second");
        QTest::newRow("the box changed, then back to the refused text")
            << QByteArray("second") << QByteArray("first") << QString();
    }
    void keepsBackThePasswordThePollWentWith()
    {
        QFETCH(QByteArray, boxAtTheRefusal);
        QFETCH(QByteArray, boxAtTheTick);
        QFETCH(QString, heard);

        Poller p;
        p.SetBox("first");
        QVERIFY(p.StartAnswered(1));
        QCOMPARE(p.NextDatagram(), BuildCommandPacket(ChallengeNumber, "first", "users"));
        p.SetBox(boxAtTheRefusal);
        QVERIFY(p.Answer(Fixture(QStringLiteral("bad-password.bin"))));
        p.SetBox(boxAtTheTick);
        QCOMPARE(p.HeardThroughTheNextTick(), heard);
    }

    // While the box holds what the server refused (or is empty, or the server has banned this
    // address) the polls send nothing, for a minute and longer: each tick says why, at its time,
    // and the page is not touched. The tick after the box changes sends again, but after a ban.
    void pollsNothingUntilTheBoxChanges_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("answer"); // to the first poll, sent with "first"
        QTest::addColumn<QString>("emptied");    // when the box is emptied, if it is
        QTest::addColumn<QString>("line");       // each tick's, after its time
        QTest::addColumn<QString>("heard");      // at the tick after the box holds "second"

        const QString refused = QStringLiteral(
            "No poll sent: the server refused the password in the box. Correct it, and the next poll uses it.");
        const QString empty = QStringLiteral(
            "No poll sent: the password box is empty, and a server counts an empty password as a wrong one.");
        QTest::newRow("the password refused")
            << "udp" << QStringList{"bad-password.bin"} << QString() << refused << "users with second";
        QTest::newRow("banned") << "udp" << QStringList{"real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin"}
                                << QString()
                                << QStringLiteral("No poll sent: the server has banned this computer's address. "
                                                  "Nothing more is polled until Stop and Start.")
                                << QString();
        QTest::newRow("the login refused over TCP")
            << "tcp" << QStringList{"real-engines/2027-01/tcp-practice-wrong-password/001.bin"} << QString() << refused
            << "login with second";
        QTest::newRow("the box emptied") << "udp" << QStringList() << "before the first poll" << empty
                                         << "users with second";
        QTest::newRow("the box emptied before the status asked for at once")
            << "udp" << QStringList{"unknown-command.bin"} << "before the answer" << empty << "status with second";
    }
    void pollsNothingUntilTheBoxChanges()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, answer);
        QFETCH(QString, emptied);
        QFETCH(QString, line);
        QFETCH(QString, heard);

        Poller p;
        const auto now = [&p] { return Noon.addMSecs(p.clock.NowMs()); };
        p.poller.SetClock(now);
        QFile visitorsPage(p.page);
        QVERIFY(visitorsPage.open(QIODevice::WriteOnly) && visitorsPage.write("the page as visitors read it") > 0);
        visitorsPage.close();
        p.SetBox("first");
        if (emptied == QStringLiteral("before the first poll")) {
            QVERIFY(p.StartAnswered(1));
            p.SetBox({});
        } else if (emptied == QStringLiteral("before the answer")) {
            QVERIFY(p.StartAnswered(1));
            QCOMPARE(CommandOf(p.NextDatagram()), QByteArray("users"));
            p.SetBox({});
            QVERIFY(p.Answer(Fixture(answer.first())));
            QCOMPARE(p.Status(), StampFor(now(), QLocale::system()).time + u' ' + line);
        } else {
            QVERIFY(p.StartAndAnswerFirstPoll(protocol, answer));
        }

        for (int tick = 0; tick < 70; ++tick) {
            const qsizetype before = p.lines.size();
            p.clock.Advance(1000);
            QCOMPARE(p.lines.size(), before + 1);
            QCOMPARE(p.Status(), StampFor(now(), QLocale::system()).time + u' ' + line);
        }
        QCOMPARE(p.HeardNow(), QStringList());
        QCOMPARE(FileBytes(p.page), QByteArray("the page as visitors read it"));

        p.SetBox("second");
        QCOMPARE(p.HeardThroughTheNextTick(), heard);
    }

    // Over TCP a poll not answered yet is still running on the server: the tick sends nothing
    // beside it, and the reply, spread over ticks without the mirror, rewrites the page once it
    // has all come (after the quiet spell), not at the next poll.
    void sendsNoListBesideOneUnanswered()
    {
        Poller p;
        QVERIFY(p.ListenOverTcp());
        QVERIFY(p.StartOverTcp({"id:request"}, p.box));
        p.clock.Advance(p.Timer()->remainingTime());
        const auto users = p.tcp->Receive();
        QVERIFY(users && users->Type == SourcePacket::Command && users->Body == "users");
        const QByteArray list = Fixture(QStringLiteral("users-3.bin")).mid(5).chopped(2); // the text alone
        p.tcp->Write(Wire(users->Id, SourcePacket::ResponseValue, list.first(60)));
        QCOMPARE(p.HeardThroughTheNextTick(), QString());
        p.tcp->Write(Wire(users->Id, SourcePacket::ResponseValue, list.sliced(60)));
        QCOMPARE(p.HeardThroughTheNextTick(), QString());
        QVERIFY(!QFileInfo::exists(p.page));
        // To the quiet spell's end after the last packet (a tick falls there too).
        p.clock.Advance(SourceSession::UnmirroredReplyQuietMs - 1000);
        QTRY_VERIFY(QFileInfo::exists(p.page));
        QCOMPARE(p.HeardThroughTheNextTick(), QStringLiteral("users"));
    }

    // Stop, then Start with the same text, is a person asking again: the text goes once more,
    // after a ban too, and once refused again it stays back.
    void triesTheSamePasswordOnceAfterStopAndStart_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("answer");
        QTest::newRow("the password refused") << "udp" << QStringList{"bad-password.bin"};
        QTest::newRow("banned") << "udp" << QStringList{"real-engines/2027-01/rehlds-banned-after-wrong-polls/001.bin"};
        QTest::newRow("the login refused over TCP")
            << "tcp" << QStringList{"real-engines/2027-01/tcp-practice-wrong-password/001.bin"};
    }
    void triesTheSamePasswordOnceAfterStopAndStart()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, answer);

        Poller p;
        p.SetBox("first");
        QVERIFY(p.StartAndAnswerFirstPoll(protocol, answer));
        QCOMPARE(p.HeardThroughTheNextTick(), QString());
        QCOMPARE(p.Run(QStringLiteral("stop")), QStringLiteral("Nothing:4s"));
        p.Heard(); // the challenges of the TCP rows, never answered

        QVERIFY(p.StartAndAnswerFirstPoll(protocol, answer));
        QCOMPARE(p.HeardThroughTheNextTick(), QString());
    }
};

QTEST_MAIN(TestStatsPoller)
#include "test_statspoller.moc"
