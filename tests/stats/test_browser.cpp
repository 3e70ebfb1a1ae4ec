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
QString WritePage(const QTemporaryDir &dir, const QByteArray &datagram, const QString &title = Title)
{
    const QByteArray body = ExtractPlayerList(WholeReply({datagram}));
    const QString path = StatsPagePath(dir.path());
    if (SaveStatsPage(path, StatsPageText(title, body, StampFor(Afternoon, QLocale::c()))))
        return {};
    return path;
}

// Why the browser cannot speak the language here: its translations (Debian's chromium-l10n)
// are missing. Empty where it can.
QString WhyNoBrowserLanguage(const QString &language)
{
    const QString pak = QStringLiteral("/usr/lib/chromium/locales/%1.pak").arg(language);
    return QFileInfo::exists(pak) ? QString() : pak + QStringLiteral(" is not there (chromium-l10n has it)");
}

// The document as a real browser builds it, serialised back to HTML, in the language given,
// which also gives the code page it guesses for a page that names none; where the browser gives
// none, what it said instead, so that a failure shows its reason.
QString BrowserDom(const QString &page, const QString &language = {})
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
    if (!language.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANGUAGE"), language);
        browser.setProcessEnvironment(environment);
        arguments.prepend(QStringLiteral("--lang=") + language);
    }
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

    // Names in UTF-8 read right: every letter beyond ASCII as a reference.
    void showsUtf8NamesAsTheyAre()
    {
        QTemporaryDir dir;
        const QString page = WritePage(dir, Fixture(QStringLiteral("real-engines/rehlds-users-4clients-1.bin")));
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("&#220;mlaut &#196;rger"));
        QVERIFY(bytes.contains("&#65286;"));
        const QString dom = BrowserDom(page);
        QVERIFY2(dom.contains(u"<body"), qPrintable(dom));
        QVERIFY2(dom.contains(QStringLiteral(u"<td>Eve<br>Zed : the : Great<br>&lt;b&gt;Bold&lt;/b&gt; \uFF06 Co<br>"
                                             u"\u00DCmlaut \u00C4rger<br><br><br><br><br><br></td>")),
                 qPrintable(dom));
    }

    // A browser that speaks Russian or Japanese reads the page in its own code page, not the
    // one it declares, unless it is declared; the names' bytes, all ASCII, cannot steer its
    // guess either. Names come as servers send them: UTF-8, the code page, control characters.
    void readsRightInEveryBrowserLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Russian") << QStringLiteral("ru");
        QTest::newRow("Japanese") << QStringLiteral("ja");
    }
    void readsRightInEveryBrowserLanguage()
    {
        QFETCH(QString, language);
        if (const QString whyNot = WhyNoBrowserLanguage(language); !whyNot.isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(qPrintable(whyNot));
            QSKIP(qPrintable(whyNot));
        }
        QTemporaryDir dir;
        const QByteArray list = QByteArray(4, '\xFF') + "luserid : uniqueid : name\n------ : ---------: ----\n" +
                                "     2 : BOT : \xD0\x92\xD0\xBB\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xB8\xD1\x80\n" +
                                "     3 : BOT : \xE5\xB1\xB1\xE7\x94\xB0\n" + "     4 : BOT : J\xFCrgen\x07\x1B\n" +
                                "     5 : BOT : Bell\x01\x7F\rEnd\n" + "4 users\n" + '\0' + '\0';
        const QString title = QStringLiteral(u"\u0421\u0435\u0440\u0432\u0435\u0440 \u017Dlu\u0165\u00E1k");
        const QString page = WritePage(dir, list, title);
        QVERIFY(!page.isEmpty());
        const QString dom = BrowserDom(page, language);
        QVERIFY2(dom.contains(u"<body"), qPrintable(dom));

        QVERIFY2(
            dom.contains(QStringLiteral(u"<title>") + title + QStringLiteral(u" - Powered by Marbrel\u00AE Kestrow")),
            qPrintable(dom));
        QVERIFY(dom.contains(QStringLiteral(u"size=\"5\">") + title + QStringLiteral(u"</font>")));
        QVERIFY(dom.contains(QStringLiteral(u"by Kestrow Marbrel\u00AE</font>")));
        QVERIFY2(dom.contains(QStringLiteral(u"<td>\u0412\u043B\u0430\u0434\u0438\u043C\u0438\u0440<br>\u5C71\u7530<br>"
                                             u"J\u00FCrgen<br>BellEnd<br><br><br><br><br><br></td>")),
                 qPrintable(dom));
    }
};

QTEST_APPLESS_MAIN(TestBrowser)
#include "test_browser.moc"
