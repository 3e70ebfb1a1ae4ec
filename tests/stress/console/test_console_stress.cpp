#include "ansi.h"
#include "consoletest.h"
#include "consoletext.h"
#include "endpoint.h"
#include "endpointport.h"
#include "fixtures.h"
#include "flood.h"
#include "kerneldrops.h"
#include "practiceserver.h"
#include "protocol.h"
#include "replylog.h"
#include "resident.h"
#include "serverreply.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int FloodDatagrams = 100000;
constexpr int BurstDatagrams = 100;
// Several times the 128 datagrams the console's endpoint reads in one pass of the event loop.
constexpr int ClickBurstDatagrams = 600;
constexpr int ClosingBurstDatagrams = 400;
constexpr int ClickAfterDeliveries = 8;
static_assert((FloodDatagrams - ClickBurstDatagrams - ClosingBurstDatagrams) % BurstDatagrams == 0);
constexpr int BurstWaitMs = 30000;
constexpr quint32 FloodSeed = 554;
// Resident memory the flood may add: little in the hostile half, which adds some 150,000
// characters to the log; in the mixed half, a few megabytes besides what the log's document and
// the layouts of its lines take.
constexpr qint64 HostileGrowthLimit = 16 * 1024 * 1024;
constexpr qint64 MixedGrowthAllowance = 16 * 1024 * 1024;
constexpr qint64 LogBytesPerCharacter = 32;
// The address sanitizer holds freed memory back for a while, so there resident memory only grows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsHeldBack = true;
#elif defined(__has_feature)
constexpr bool MemoryIsHeldBack = __has_feature(address_sanitizer);
#else
constexpr bool MemoryIsHeldBack = false;
#endif
const QByteArray ServerChallenge("2876193554"); // the number in challenge-reply.bin

double Megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// This process's resident memory, from /proc/self/status; 0 where there is none.
qint64 ResidentBytes()
{
    const qint64 kib = ResidentKiB();
    return kib < 0 ? 0 : kib * 1024;
}

// The log as the window holds it: paragraph ends as "\n", no-break spaces kept.
QString LogText(const ReplyLog *log)
{
    return log->Text();
}

// Where two long texts part, with a little of each from there, for a failure message.
QByteArray Difference(const QString &actual, const QString &expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    const qsizetype from = qMax<qsizetype>(0, at - 40);
    return QStringLiteral(
               "the log (%1 characters) parts from what the server sent (%2) at %3:\n got  \"%4\"\n sent \"%5\"")
        .arg(actual.size())
        .arg(expected.size())
        .arg(at)
        .arg(actual.mid(from, 120), expected.mid(from, 120))
        .toUtf8();
}

// A press and a release of the left button in the middle of the button, queued as a click waits
// while the program is busy.
void QueueClick(QWidget *button)
{
    const QPointF middle = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(middle);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, middle, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// A server socket and stranger sockets, all on 127.0.0.1 and ports the system picks, aimed at a
// console connected to the server; it counts what the console's endpoint hands to the window.
class FloodRig : public QObject
{
public:
    explicit FloodRig(ConsoleWindow &console) : m_console(console), m_room(ReceiveRoom() / 2)
    {
        for (int i = 0; i <= FloodPlan::Strangers; ++i) {
            m_sockets.push_back(std::make_unique<QUdpSocket>());
            m_sockets.back()->bind(QHostAddress::LocalHost, 0);
        }
        QUdpSocket *server = m_sockets.front().get();
        connect(server, &QUdpSocket::readyRead, this, [this, server] {
            while (server->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = server->receiveDatagram();
                m_consolePort = static_cast<quint16>(datagram.senderPort());
                ServerReceived.append(datagram.data());
            }
        });
    }

    // Connects the console with the password and answers its challenge request.
    bool Connect(const QString &password)
    {
        m_console.ConnectTo(m_sockets.front()->localPort(), password);
        CONSOLE_VERIFY(QTest::qWaitFor([this] { return !ServerReceived.isEmpty(); }));
        CONSOLE_VERIFY(ServerReceived.first() == Prefix + "challenge rcon");
        m_endpoint = m_console.Window().findChild<DatagramEndpoint *>("wsk");
        CONSOLE_VERIFY(m_endpoint && LocalPortOf(*m_endpoint) == m_consolePort);
        connect(m_endpoint, &DatagramEndpoint::DataArrival, this, &FloodRig::Arrived);
        auto *session = m_console.Window().findChild<RemoteSession *>();
        CONSOLE_VERIFY(session);
        connect(session, &RemoteSession::ReplyText, this, &FloodRig::Passed);
        connect(session, &RemoteSession::ChallengeRenewed, this, &FloodRig::Renewed);
        connect(session, &RemoteSession::Refused, this, &FloodRig::Refused);
        const QByteArray challenge = Fixture("challenge-reply.bin");
        // A GoldSrc session's log holds only what its server sent.
        ExpectedLog.clear();
        ExpectedText = ReadServerDatagram(challenge).Text;
        ExpectedDeliveries = 1;
        m_sockets.front()->writeDatagram(challenge, QHostAddress::LocalHost, m_consolePort);
        CONSOLE_VERIFY(QTest::qWaitFor([this] { return Delivered == 1 && PassedText == ExpectedText; }));
        return true;
    }

    quint16 ConsolePort() const { return m_consolePort; }
    qint64 Room() const { return m_room; }
    // Whether the closing datagram of the burst sent last reached the window.
    bool BurstEnded() const { return m_awaitedSeen; }

    // The next burst queues a click on the button once that many of its datagrams reached the window.
    void ClickDuringNextBurst(QPushButton *button, int afterDeliveries)
    {
        m_clickOn = button;
        m_clickAfter = afterDeliveries;
        DeliveredAtQueue = DeliveredAtClick = -1;
        connect(button, &QPushButton::clicked, this, [this] {
            DeliveredAtClick = Delivered;
            // After the server refused the password, or banned the address, the click sends nothing.
            if (m_withheld) {
                ClickWithheld = true;
                NewLine();
                ExpectedLog += *m_withheld;
            }
            EndWaitWhenDone();
        });
    }

    // Sends the burst. Whenever the next datagram would pass the room in the console's receive
    // buffer, where the kernel would drop it, the console first reads what the server sent so far.
    bool Send(const QList<Shot> &burst)
    {
        m_burstDelivered = 0;
        m_awaited = burst.last().Bytes;
        m_awaitedSeen = false;
        for (const Shot &shot : burst) {
            const qint64 cost = shot.Bytes.size() + DatagramOverhead;
            if (m_inFlight + cost > m_room && Delivered < ExpectedDeliveries) {
                if (!WaitFor([this] { return Delivered >= ExpectedDeliveries || m_endpoint->State() == 0; }))
                    return false;
                m_inFlight = m_sinceLastWhole;
            }
            if (shot.Whole) {
                ExpectedText += ReadServerDatagram(*shot.Whole).Text;
                ++ExpectedDeliveries;
            }
            QUdpSocket &socket = *m_sockets.at(shot.Sender);
            if (socket.writeDatagram(shot.Bytes, QHostAddress::LocalHost, m_consolePort) == shot.Bytes.size()) {
                ++Sent;
                SentBytes += shot.Bytes.size();
            }
            m_inFlight += cost;
            m_sinceLastWhole = shot.Whole ? 0 : m_sinceLastWhole + cost;
        }
        return true;
    }

    // Lets the console take the burst sent last, until its closing datagram reached the window.
    bool Drain()
    {
        const bool drained = WaitFor([this] { return m_awaitedSeen; });
        m_inFlight = m_sinceLastWhole = 0;
        return drained;
    }

    qint64 Sent = 0;
    qint64 SentBytes = 0;
    qint64 Delivered = 0;
    qint64 ExpectedDeliveries = 0;
    qint64 HandlingNs = 0;
    qint64 DeliveredAtQueue = -1;
    qint64 DeliveredAtClick = -1;
    // The server's text of every whole datagram sent, in order, and what the session passed on to
    // the window of it; the log the window should show for what was passed on.
    QByteArray ExpectedText;
    QByteArray PassedText;
    QString ExpectedLog;
    int Renewals = 0;
    bool ClickWithheld = false;
    QList<QByteArray> ServerReceived;

private:
    // What the kernel counts against a receive buffer for one datagram besides its bytes, and a
    // little more.
    static constexpr qint64 DatagramOverhead = 1024;

    // The receive buffer the kernel grants a socket that asks for what the endpoint asks for.
    static qint64 ReceiveRoom()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        probe.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024 * 1024);
        return probe.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toLongLong();
    }

    // Handles events until done() holds; false when it did not within the time.
    bool WaitFor(std::function<bool()> done)
    {
        QElapsedTimer clock;
        clock.start();
        if (!done()) {
            QEventLoop loop;
            m_loop = &loop;
            m_done = std::move(done);
            QTimer::singleShot(BurstWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
            done = std::exchange(m_done, nullptr);
        }
        HandlingNs += clock.nsecsElapsed();
        return done();
    }

    void EndWaitWhenDone()
    {
        if (m_loop && m_done())
            m_loop->quit();
    }

    // Each reply stands under the banner line, on a line of its own.
    void Passed(const QByteArray &text, bool beginsReply)
    {
        PassedText += text;
        if (beginsReply) {
            if (!ExpectedLog.isEmpty() && !ExpectedLog.endsWith(u'\n'))
                ExpectedLog += u'\n';
            ExpectedLog += QStringLiteral("Kestrow 0.0.1\n");
        }
        ExpectedLog += ReplyLogText(text);
    }

    void NewLine()
    {
        if (!ExpectedLog.isEmpty() && !ExpectedLog.endsWith(u'\n'))
            ExpectedLog += u'\n';
    }

    // The server's "Bad rcon_password." or ban among the flood: the console says on a line of its
    // own that nothing more goes with the password, or to the server; after a ban the click's
    // command says so instead of going.
    void Refused(const ServerRefusal &refusal)
    {
        if (refusal.What == ServerRefusal::Kind::Other)
            return;
        NewLine();
        if (refusal.What == ServerRefusal::Kind::Ban) {
            ExpectedLog += QStringLiteral("The server has banned this computer's address. Nothing more is sent to it; "
                                          "Connect again once its admin has lifted the ban.\n");
            m_withheld = QStringLiteral("Not sent: the server has banned this computer's address. Connect again once "
                                        "its admin has lifted the ban.\n");
            return;
        }
        // Before the click no command went, so a refusal answers none: it holds back no password
        // the click sends.
        ExpectedLog += QStringLiteral("The server refused the password. %1 Nothing more goes with it: correct the "
                                      "password box, then send the command again.\n")
                           .arg(RefusalCountText(refusal));
    }

    // The server's "Bad challenge." among the flood: the console asks for a new challenge, once for
    // each command, and says so on a line of its own.
    void Renewed()
    {
        ++Renewals;
        NewLine();
        ExpectedLog += QStringLiteral("The server no longer knew this console's challenge, so a new one has been asked "
                                      "for. The command was not run: send it again.\n");
    }

    void Arrived()
    {
        ++Delivered;
        if (m_clickOn && ++m_burstDelivered == m_clickAfter) {
            QueueClick(m_clickOn);
            m_clickOn = nullptr;
            DeliveredAtQueue = Delivered;
        }
        if (m_endpoint->GetData() == m_awaited)
            m_awaitedSeen = true;
        EndWaitWhenDone();
    }

    ConsoleWindow &m_console;
    const qint64 m_room;
    std::optional<QString> m_withheld; // what the console says of a command it holds back
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    DatagramEndpoint *m_endpoint = nullptr;
    quint16 m_consolePort = 0;
    qint64 m_inFlight = 0;
    qint64 m_sinceLastWhole = 0;
    QByteArray m_awaited;
    bool m_awaitedSeen = false;
    QEventLoop *m_loop = nullptr;
    std::function<bool()> m_done;
    QPushButton *m_clickOn = nullptr;
    int m_clickAfter = 0;
    int m_burstDelivered = 0;
};

// Types the text key by key, letters outside ASCII as the keys of a keyboard that has them.
void TypeText(QWidget *box, const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80)
            QTest::keyClick(box, character.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key(character.toUpper().unicode()), QString(character),
                                Qt::NoModifier);
    }
}

// Every file below the folder, with its bytes.
QList<std::pair<QString, QByteArray>> FilesBelow(const QString &folder)
{
    QList<std::pair<QString, QByteArray>> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        QFile file(entries.next());
        if (file.open(QIODevice::ReadOnly))
            files.append({file.fileName(), file.readAll()});
    }
    return files;
}

// The folder that HOME, TMPDIR and the XDG folders of this process point into.
QString &PrivateRoot()
{
    static QString root;
    return root;
}

} // namespace

class TestConsoleStress : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    void cleanup() { m_messages.reset(); }

    // 100,000 datagrams of every kind at a connected console, in bursts its receive buffer holds:
    // only the server's reach the log, each once and in order; a click queued in the middle of a
    // burst is handled before the burst has been read to its end; memory grows with the log only.
    void floodsTheConnectedConsole()
    {
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        FloodRig rig(console);
        QVERIFY(rig.Connect("flood-secret"));
        QCOMPARE(LogText(console.txtGet()), rig.ExpectedLog);
        // What the kernel dropped since now; -1 where it does not say.
        const auto dropsBefore = KernelDrops(rig.ConsolePort());
        const auto dropsSince = [&] {
            const auto now = KernelDrops(rig.ConsolePort());
            return now && dropsBefore ? *now - *dropsBefore : qint64(-1);
        };
        const qint64 residentBefore = ResidentBytes();

        FloodPlan plan(FloodSeed);
        const int bursts = (FloodDatagrams - ClickBurstDatagrams - ClosingBurstDatagrams) / BurstDatagrams;
        const int hostileBursts = bursts / 2;
        const int clickBurst = hostileBursts + (bursts - hostileBursts) / 2;
        console.txtSend()->setText("echo during the flood");
        qint64 hostileLogCharacters = 0;
        qint64 residentAfterHostile = 0;
        qint64 deliveredAtClickBurstEnd = 0;
        QElapsedTimer flood;
        flood.start();
        for (int burst = 0; burst <= bursts; ++burst) {
            if (burst == clickBurst)
                rig.ClickDuringNextBurst(console.cmdSend(), ClickAfterDeliveries);
            const auto mix = burst < hostileBursts ? FloodPlan::Mix::Hostile : FloodPlan::Mix::Mixed;
            const qint64 deliveredBefore = rig.Delivered;
            if (!rig.Send(plan.Burst(burst == clickBurst ? ClickBurstDatagrams : BurstDatagrams, mix)) ||
                !rig.Drain()) {
                QFAIL(qPrintable(QStringLiteral("burst %1 did not come to its end: %2 of %3 datagrams reached the "
                                                "window; the kernel dropped %4 (-1: it does not say)")
                                     .arg(burst)
                                     .arg(rig.Delivered - deliveredBefore)
                                     .arg(rig.ExpectedDeliveries - deliveredBefore)
                                     .arg(dropsSince())));
            }
            if (burst == clickBurst) {
                // Handled between two passes of the endpoint while the burst was still being read,
                // not held back until all of it had been.
                deliveredAtClickBurstEnd = rig.Delivered;
                QTRY_VERIFY(rig.DeliveredAtClick >= 0);
                QVERIFY2(rig.DeliveredAtClick < deliveredAtClickBurstEnd,
                         "the click waited until the burst had been read to its end");
            }
            if (burst == hostileBursts - 1) {
                hostileLogCharacters = LogText(console.txtGet()).size();
                residentAfterHostile = ResidentBytes();
            }
        }
        const double floodSeconds = static_cast<double>(flood.nsecsElapsed()) / 1e9;
        const qint64 drops = dropsSince();
        const qint64 residentAfter = ResidentBytes();
        const QString log = LogText(console.txtGet());

        QCOMPARE(rig.Delivered, rig.ExpectedDeliveries);
        QVERIFY2(rig.PassedText == rig.ExpectedText,
                 Difference(FromAnsi(rig.PassedText), FromAnsi(rig.ExpectedText)).constData());
        // The log keeps its newest characters: the end of what the server sent, with the console's
        // line that it drops its oldest lines said once, where it began to (on a line of its own).
        const QString said = QStringLiteral("The log keeps its newest 4,000,000 characters: from here on its oldest "
                                            "lines are dropped as new ones come.\n");
        QVERIFY(log.size() <= ReplyLogLines::MostCharacters);
        QCOMPARE(log.count(said), 1);
        const qsizetype saidAt = log.indexOf(said);
        QString unsaid = log.left(saidAt) + log.mid(saidAt + said.size());
        if (!rig.ExpectedLog.endsWith(unsaid) && saidAt > 0 && log.at(saidAt - 1) == u'\n')
            unsaid.remove(saidAt - 1, 1); // it broke a line the server had left open
        QVERIFY2(rig.ExpectedLog.endsWith(unsaid),
                 Difference(unsaid, rig.ExpectedLog.right(unsaid.size())).constData());
        QVERIFY(!log.contains("STRANGER"));
        // The command of the click carries the server's challenge, never a stranger's, unless the
        // server's refusal or ban among the flood came first (with this seed it does): then nothing
        // goes. The only other requests are the challenge's, at Connect and for each renewal: one
        // before the command, one after it, at most.
        QList<QByteArray> commands = rig.ServerReceived;
        const qsizetype challengeRequests = commands.removeAll(Prefix + "challenge rcon");
        QCOMPARE(challengeRequests, 1 + rig.Renewals);
        QVERIFY(rig.Renewals <= 2);
        QCOMPARE(commands, rig.ClickWithheld ? QList<QByteArray>{}
                                             : QList<QByteArray>{BuildCommandPacket(ServerChallenge, "flood-secret",
                                                                                    "echo during the flood")});
        QVERIFY(console.txtSend()->text().isEmpty());

        const qint64 arrived = rig.Sent - qMax<qint64>(drops, 0);
        const QByteArray dropped = drops < 0 ? QByteArray("an unknown number") : QByteArray::number(drops);
        const double handlingSeconds = static_cast<double>(rig.HandlingNs) / 1e9;
        const qint64 hostileGrowth = residentAfterHostile - residentBefore;
        const qint64 mixedGrowth = residentAfter - residentAfterHostile;
        const qint64 mixedLogCharacters = log.size() - hostileLogCharacters;
        qInfo("flood: %lld datagrams (%.1f MB) sent, %s dropped by the kernel, %lld arrived, %lld reached the "
              "window, in %.2f s; at most %.0f kB at once in the receive buffer",
              rig.Sent, Megabytes(rig.SentBytes), dropped.constData(), arrived, rig.Delivered, floodSeconds,
              static_cast<double>(rig.Room()) / 1024.0);
        qInfo("flood: %.0f datagrams per second handled (%.2f s in the event loop; %.0f per second with the "
              "sender's time)",
              static_cast<double>(arrived) / handlingSeconds, handlingSeconds,
              static_cast<double>(arrived) / floodSeconds);
        qInfo("flood: the click was handled %lld server datagrams after it was queued, %lld before its burst ended",
              rig.DeliveredAtClick - rig.DeliveredAtQueue, deliveredAtClickBurstEnd - rig.DeliveredAtClick);
        qInfo("flood: resident memory %.1f MB before, %.1f MB after the hostile half (log %lld characters), "
              "%.1f MB after the mixed half (log %lld characters, %.1f MB as UTF-16; %.1f bytes of memory per "
              "character it added)",
              Megabytes(residentBefore), Megabytes(residentAfterHostile), hostileLogCharacters,
              Megabytes(residentAfter), static_cast<qint64>(log.size()), Megabytes(2 * log.size()),
              static_cast<double>(mixedGrowth) / static_cast<double>(qMax<qint64>(mixedLogCharacters, 1)));
        if (MemoryIsHeldBack) {
            qInfo("flood: resident memory not checked: the address sanitizer holds freed memory back");
        } else {
            // Tens of megabytes pass through the endpoint in the hostile half; almost nothing stays.
            QVERIFY2(hostileGrowth < HostileGrowthLimit,
                     qPrintable(QStringLiteral("%1 MB kept").arg(Megabytes(hostileGrowth))));
            QVERIFY2(mixedGrowth < MixedGrowthAllowance + LogBytesPerCharacter * mixedLogCharacters,
                     qPrintable(QStringLiteral("%1 MB kept for %2 characters of log")
                                    .arg(Megabytes(mixedGrowth))
                                    .arg(mixedLogCharacters)));
        }

        // A Disconnect click queued in the middle of the last burst: the rest of it is not shown.
        rig.ClickDuringNextBurst(console.cmdDisconnect(), ClickAfterDeliveries);
        QVERIFY(rig.Send(plan.Burst(ClosingBurstDatagrams, FloodPlan::Mix::Mixed)));
        QTRY_VERIFY(rig.DeliveredAtClick >= 0);
        const qint64 deliveredAtDisconnect = rig.Delivered;
        QTest::qWait(200);
        QCOMPARE(rig.Delivered, deliveredAtDisconnect);
        QVERIFY(!rig.BurstEnded());
        QVERIFY(console.txtGet()->Text().isEmpty());
        QVERIFY(console.cmdConnect()->isEnabled());
        QCOMPARE(rig.Sent, FloodDatagrams);
        QVERIFY(m_messages->Messages.isEmpty());
        qInfo("flood: %lld datagrams in all; the last %d with a Disconnect click queued among them", rig.Sent,
              ClosingBurstDatagrams);
    }

    // A whole session with the password typed in: connect, commands, an Auto-Status tick, a
    // reconnection, the window closed so that it saves its settings. No file the process wrote
    // holds the password: not in the code page, UTF-8 or UTF-16.
    void passwordNeverReachesAFile()
    {
        const QString password = QStringLiteral(u"Kw-\u00E9t\u00E9-0554-sp\u00E4t");
        PracticeServer server(PracticeServerOptions{0, ToAnsi(password), 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        console.Fill("127.0.0.1", QString::number(server.Port()), QString());
        console.txtPassword()->setFocus();
        TypeText(console.txtPassword(), password);
        QCOMPARE(console.txtPassword()->text(), password);
        QTest::keyClick(console.txtPassword(), Qt::Key_Return);
        QTRY_VERIFY(console.txtGet()->Text().contains("challenge rcon"));

        const auto type = [&console](const QString &command) {
            QTest::keyClicks(console.txtSend(), command);
            QTest::keyClick(console.txtSend(), Qt::Key_Return);
        };
        for (const char *command : {"status", "users", "echo hello", "cvarlist"})
            type(command);
        QTRY_COMPARE(server.AcceptedCommands().size(), 4);
        console.Action("mnuAuto")->trigger();
        QMetaObject::invokeMethod(console.Window().findChild<ClockTimer *>("tmrStat"), "timeout");
        QTRY_COMPARE(server.AcceptedCommands().size(), 5);
        console.Action("mnuAuto")->trigger();
        console.cmdDisconnect()->click();
        console.cmdConnect()->click();
        type("echo again");
        QTRY_COMPARE(server.AcceptedCommands().last(), QByteArray("echo again"));
        QVERIFY(console.Window().close());
        QCOMPARE(ReadSetting("MAIN", "LastPort", console.Folder.SettingsFile()), QString::number(server.Port()));

        const QList<QByteArray> encodings{ToAnsi(password), password.toUtf8(),
                                          QStringEncoder(QStringConverter::Utf16LE).encode(password),
                                          QStringEncoder(QStringConverter::Utf16BE).encode(password)};
        const auto files = FilesBelow(PrivateRoot());
        QVERIFY(std::any_of(files.begin(), files.end(),
                            [&](const auto &file) { return file.first == console.Folder.SettingsFile(); }));
        qint64 bytes = 0;
        for (const auto &[name, contents] : files) {
            bytes += contents.size();
            for (const QByteArray &encoded : encodings)
                QVERIFY2(!contents.contains(encoded), qPrintable(name));
        }
        qInfo("password: no trace of it in the files below the home and temporary folders (%lld, %lld bytes)",
              static_cast<qint64>(files.size()), bytes);
    }

    void connectsWhilePort554IsHeld_data()
    {
        QTest::addColumn<int>("address"); // a QHostAddress::SpecialAddress; -1: nothing holds 554
        QTest::addColumn<int>("mode");    // QAbstractSocket::BindMode

        const int shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        QTest::newRow("554 free") << -1 << 0;
        QTest::newRow("held on every address") << int(QHostAddress::Any) << 0;
        QTest::newRow("held on every IPv6 address only") << int(QHostAddress::AnyIPv6) << 0;
        QTest::newRow("held on every IPv4 address") << int(QHostAddress::AnyIPv4) << 0;
        QTest::newRow("held on 127.0.0.1") << int(QHostAddress::LocalHost) << 0;
        QTest::newRow("held and shared on every address") << int(QHostAddress::Any) << shared;
        QTest::newRow("held and shared on 127.0.0.1") << int(QHostAddress::LocalHost) << shared;
    }
    // Another socket holds 554 (as it can only for root; elsewhere 554 is refused anyway): the
    // console takes another port, and the replies come to it, not to the holder.
    void connectsWhilePort554IsHeld()
    {
        QFETCH(int, address);
        QFETCH(int, mode);
        QUdpSocket holder;
        const bool held = address >= 0 && holder.bind(QHostAddress(QHostAddress::SpecialAddress(address)), 554,
                                                      QAbstractSocket::BindMode(mode));
        if (address >= 0 && !held)
            qInfo("554 is not to be had here (%s): the console's own fallback is what is tested",
                  qPrintable(holder.errorString()));
        PracticeServer server({0, "bind-secret", 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port(), "bind-secret");
        QTRY_VERIFY(console.txtGet()->Text().contains("challenge rcon"));
        console.txtSend()->setText("echo through the port it has");
        console.cmdSend()->click();
        QTRY_VERIFY(console.txtGet()->Text().endsWith("through the port it has \n"));

        const auto *endpoint = console.Window().findChild<DatagramEndpoint *>("wsk");
        QVERIFY(LocalPortOf(*endpoint) != 0);
        if (held)
            QVERIFY(LocalPortOf(*endpoint) != 554);
        QVERIFY(!held || !holder.hasPendingDatagrams());
        QVERIFY(m_messages->Messages.isEmpty());
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

int main(int argc, char **argv)
{
    // Everything the process writes goes below one folder, so that the password test can read
    // all of it: the program folders (temporary folders), and whatever Qt keeps in the home folder;
    // the last five are their names on Windows.
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    PrivateRoot() = root.path();
    for (const char *variable :
         {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
          "TEMP", "TMP", "APPDATA", "LOCALAPPDATA", "USERPROFILE"}) {
        const QString folder = root.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(folder));
    }
    QApplication app(argc, argv);
    TestConsoleStress test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_console_stress.moc"
