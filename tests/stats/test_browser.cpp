#include "datagrams.h"
#include "fixtures.h"
#include "playerlist.h"
#include "statspage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QDateTime Afternoon(QDate(2006, 1, 2), QTime(15, 4, 5), Qt::UTC);
const QString Title = QStringLiteral("Practice Server");

// The page a reply gives, written where the program would write it.
QString WritePage(const QTemporaryDir &dir, const QByteArray &datagram)
{
    const QByteArray body = ExtractPlayerList(WholeReply({datagram}));
    const QString path = StatsPagePath(dir.path());
    if (SaveStatsPage(path, StatsPageText(Title, body, StampFor(Afternoon, QLocale::c()))))
        return {};
    return path;
}

// The document as a real browser builds it, serialised back to HTML; where the browser gives
// none, what it said instead, so that a failure shows its reason.
QString BrowserDom(const QString &page)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return QStringLiteral("chromium is not installed");
    QTemporaryDir profile;
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + profile.path()};
    if (geteuid() == 0)
        arguments.append(QStringLiteral("--no-sandbox"));
    arguments << QStringLiteral("--dump-dom") << QUrl::fromLocalFile(page).toString();
    QProcess browser;
    browser.start(chromium, arguments);
    const bool finished = browser.waitForFinished(60000);
    if (!finished) {
        browser.kill();
        browser.waitForFinished();
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    if (finished && browser.exitStatus() == QProcess::NormalExit && dom.contains(u"<body"))
        return dom;
    const QString said = QString::fromUtf8(browser.readAllStandardError()).trimmed();
    const QString how =
        !finished                                     ? QStringLiteral("did not finish within 60 seconds")
        : browser.error() == QProcess::FailedToStart  ? QStringLiteral("could not be started: ") + browser.errorString()
        : browser.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                      : QStringLiteral("ended with status %1").arg(browser.exitCode());
    return QStringLiteral("chromium %1, giving no document%2")
        .arg(how, said.isEmpty() ? QString() : QStringLiteral(":\n") + said.right(4000));
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            return;
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("chromium is not installed (scripts/install-deps --test installs it)");
        QSKIP("chromium is not installed");
    }

    void showsTitleHeadingAndTheTenNames()
    {
        QTemporaryDir dir;
        const QString page = WritePage(dir, Fixture(QStringLiteral("users-10.bin")));
        QVERIFY(!page.isEmpty());
        const QString dom = BrowserDom(page);
        QVERIFY2(dom.contains(u"<body"), qPrintable(dom));

        QVERIFY(dom.contains(QStringLiteral(u"<title>Practice Server - Powered by Marbrel\u00AE Kestrow </title>")));
        QVERIFY(
            dom.contains(QStringLiteral("<font face=\"tahoma\" color=\"white\" size=\"5\">Practice Server</font>")));
        QVERIFY(dom.contains(QStringLiteral(u"generated on 2 Jan 2006 at 15:04:05 by Kestrow Marbrel\u00AE")));
        QVERIFY2(dom.contains(QStringLiteral("<td>Alpha<br>Bravo<br>Charlie<br>Delta<br>Echo<br>Foxtrot<br>Golf<br>"
                                             "Hotel<br>India<br>Juliett</td>")),
                 qPrintable(dom));
    }

    void showsMarkupInNamesAsText()
    {
        QTemporaryDir dir;
        const QByteArray list = QByteArray(4, '\xFF') + "luserid : uniqueid : name\n------ : ---------: ----\n" +
                                "     2 : BOT : <script>document.title='taken'</script>\n" +
                                "     3 : BOT : <b>Bold</b></td><td>cell\n" + "     4 : BOT : Jos\xE9 & Tom\n" +
                                "3 users\n" + '\0' + '\0';
        const QString dom = BrowserDom(WritePage(dir, list));
        QVERIFY2(dom.contains(u"<body"), qPrintable(dom));

        QVERIFY(dom.contains(QStringLiteral(u"<title>Practice Server - Powered by Marbrel\u00AE Kestrow </title>")));
        QVERIFY2(dom.contains(QStringLiteral(u"<td>&lt;script&gt;document.title='taken'&lt;/script&gt;<br>"
                                             u"&lt;b&gt;Bold&lt;/b&gt;&lt;/td&gt;&lt;td&gt;cell<br>"
                                             u"Jos\u00E9 &amp; Tom<br><br><br><br><br><br><br></td>")),
                 qPrintable(dom));
        QVERIFY(!dom.contains(u"<script"));
        QVERIFY(!dom.contains(u"<b>"));
        QCOMPARE(dom.count(u"<td"), 1);
    }

    // Names in UTF-8 read right in the page's code page: letters it has as its own bytes, the
    // rest as references, and the page's bytes stay in the code page.
    void showsUtf8NamesAsTheyAre()
    {
        QTemporaryDir dir;
        const QString page = WritePage(dir, Fixture(QStringLiteral("real-engines/rehlds-users-4clients-1.bin")));
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("\xDCmlaut \xC4rger"));
        QVERIFY(bytes.contains("&#65286;"));
        const QString dom = BrowserDom(page);
        QVERIFY2(dom.contains(u"<body"), qPrintable(dom));
        QVERIFY2(dom.contains(QStringLiteral(u"<td>Eve<br>Zed : the : Great<br>&lt;b&gt;Bold&lt;/b&gt; \uFF06 Co<br>"
                                             u"\u00DCmlaut \u00C4rger<br><br><br><br><br><br></td>")),
                 qPrintable(dom));
    }
};

QTEST_APPLESS_MAIN(TestBrowser)
#include "test_browser.moc"
