#include "connecting.h"

#include "detectingsession.h"
#include "practiceserver.h"
#include "shownconsole.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

const QByteArray Password = "bench-secret";
// As a person clicks: after a quiet spell, so what a first paint after idling costs is counted.
constexpr int IdleMs = 20;
constexpr int WaitMs = 5000;

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString Spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("median %1 ms, fastest %2, slowest %3")
        .arg(QString::number(Median(values), 'f', 3), QString::number(values.first(), 'f', 3),
             QString::number(values.last(), 'f', 3));
}

// Calls said at the session's first line for the log: the one naming TCP where the server speaks
// it, else the challenge's answer (a GoldSrc session says nothing of its protocol).
template <typename Said> void OnFirstLine(RemoteSession *session, QObject *context, Said said)
{
    QObject::connect(session, &RemoteSession::SessionNote, context, said);
    QObject::connect(session, &RemoteSession::ReplyText, context, said);
}

// From Open to the session's first line, in milliseconds.
double SessionAlone(const char *server, quint16 port)
{
    DetectingSession session(QStringLiteral("bench"), ReplyReading::Streamed);
    QEventLoop loop;
    QElapsedTimer clock;
    double said = -1;
    OnFirstLine(&session, &loop, [&] {
        if (said < 0)
            said = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    clock.start();
    session.Open(QStringLiteral("127.0.0.1"), port, QString::fromLatin1(Password));
    if (said < 0)
        loop.exec();
    if (said < 0)
        FailBenchmark(QStringLiteral("connecting, %1: the session said nothing within 5 s").arg(QLatin1String(server)));
    return said;
}

// A console window on screen whose log says when its view has painted the session's line.
class ConnectingConsole : public QObject
{
public:
    explicit ConnectingConsole(quint16 port)
    {
        if (!QTest::qWaitForWindowExposed(&m_console.window))
            FailBenchmark(QStringLiteral("connecting: the console window was never shown"));
        m_console.log->viewport()->installEventFilter(this);
        OnFirstLine(m_console.window.findChild<DetectingSession *>(), this, [this] {
            if (m_saidNs == 0)
                m_saidNs = m_clock.nsecsElapsed();
        });
        m_console.window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->setText(QStringLiteral("127.0.0.1"));
        m_console.window.findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::number(port));
        m_console.window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QString::fromLatin1(Password));
    }

    struct Times {
        double painted; // to the end of the paint that shows the line
        double said;    // to the session's line
        double handler; // to the end of the click's own handler
    };

    // The click on Connect to the line on screen, in milliseconds; then Disconnect.
    Times Connect(const char *server)
    {
        m_saidNs = 0;
        m_paintedNs = 0;
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        m_clock.start();
        m_console.window.findChild<QPushButton *>(QStringLiteral("cmdConnect"))->click();
        const qint64 handlerNs = m_clock.nsecsElapsed();
        if (m_paintedNs == 0)
            loop.exec();
        m_loop = nullptr;
        if (m_paintedNs == 0)
            FailBenchmark(QStringLiteral("connecting, %1: the console showed no first line within 5 s")
                              .arg(QLatin1String(server)));
        const Times times{m_paintedNs / 1e6, m_saidNs / 1e6, handlerNs / 1e6};
        m_console.window.findChild<QPushButton *>(QStringLiteral("cmdDisconnect"))->click();
        return times;
    }

protected:
    // A paint once the line is in: the moment after it, when Qt has painted and flushed the view,
    // is when the line is on screen.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_saidNs != 0 && m_paintedNs == 0 && m_loop) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_paintedNs == 0 && m_loop) {
                        m_paintedNs = m_clock.nsecsElapsed();
                        m_loop->quit();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    ShownConsole m_console;
    QElapsedTimer m_clock;
    QEventLoop *m_loop = nullptr;
    qint64 m_saidNs = 0;
    qint64 m_paintedNs = 0;
};

void BenchServer(QTextStream &out, const char *server, ServerProtocol protocol)
{
    PracticeServerOptions options{0, Password, 3, false};
    options.protocol = protocol;
    PracticeServer practiceServer(options);
    if (!practiceServer.Start())
        FailBenchmark(QStringLiteral("connecting, %1: the practice server could not start: %2")
                          .arg(QLatin1String(server), practiceServer.StartErrorText()));
    ConnectingConsole console(practiceServer.Port());
    const int warmUpRuns = Sized(1, 0);
    const int runs = Sized(21, 1);
    QList<double> window;
    QList<double> windowSaid;
    QList<double> handler;
    QList<double> alone;
    for (int run = 0; run < warmUpRuns + runs; ++run) {
        // Taken in turns, so that whatever else the machine does weighs on both alike.
        QTest::qWait(IdleMs);
        const ConnectingConsole::Times times = console.Connect(server);
        QTest::qWait(IdleMs);
        const double session = SessionAlone(server, practiceServer.Port());
        if (run < warmUpRuns)
            continue;
        window.append(times.painted);
        windowSaid.append(times.said);
        handler.append(times.handler);
        alone.append(session);
    }
    out << "  " << server << ", " << runs << " runs of each: click to the line painted " << Spread(window)
        << " (to the line itself " << Spread(windowSaid) << ", of which the click's handler " << Spread(handler)
        << "); the session alone " << Spread(alone)
        << "; the window against the session alone: " << QString::number(Median(window) / Median(alone), 'f', 2)
        << " times\n";
}

} // namespace

void BenchConnect(QTextStream &out)
{
    out << "connecting: the practice server on 127.0.0.1; a console window (Qt platform \""
        << QGuiApplication::platformName() << "\"), " << IdleMs
        << " ms idle before each click, from the click on Connect to the end of the paint that shows the first line "
           "(the one naming TCP, or the challenge's answer), as a user sees it; against a session alone, from Open "
           "to that line; after the first, the run knows each server's protocol\n";
    out.flush();
    BenchServer(out, "GoldSrc server, UDP alone (TCP refused)", ServerProtocol::Udp);
    out.flush();
    BenchServer(out, "Source server, TCP alone", ServerProtocol::Tcp);
    out.flush();
    BenchServer(out, "a server of both (spoken to over UDP)", ServerProtocol::Both);
}
