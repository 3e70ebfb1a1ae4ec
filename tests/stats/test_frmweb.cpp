#include "ansi.h"
#include "captions.h"
#include "cputime.h"
#include "fixtures.h"
#include "frmpath.h"
#include "messagerecorder.h"
#include "playerlist.h"
#include "settings.h"
#include "specialfiles.h"
#include "statspage.h"
#include "waitseconds.h"
#include "windowdesign.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

namespace {

const QByteArray ChallengeRequest = QByteArray(4, '\xFF') + "challenge rcon";
const QByteArray NineJoiners("<br><br><br><br><br><br><br><br><br>");
// What the status line says after the words of a first refusal of the password over UDP.
const QString FirstRefusal =
    QStringLiteral("1 refusal from this server within 30 seconds: with ReHLDS's defaults (a ban for good after 5), 4 "
                   "more wrong passwords would ban this computer's address. No poll goes with that password again: "
                   "correct the password box, and the next poll uses it.");

// Starts the window against the server with a clock that always says noon, the page going to the
// folder given (the window's own by default); the time as the status line tells it, or nothing
// when the challenge did not go out.
QString StartAtNoon(StatsWindow &stats, LoopbackServer &server, const QString &seconds, const QString &folder = {})
{
    const QDateTime noon(QDate(2024, 5, 6), QTime(12, 0, 5));
    stats.window.SetClock([noon] { return noon; });
    stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), seconds);
    if (!folder.isEmpty())
        stats.Box("txtDir")->setText(folder);
    QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
    if (server.Receive() != ChallengeRequest)
        return {};
    return StampFor(noon, QLocale::system()).time;
}

// What the system says when a file is made in a folder that is not there ("No such file or
// directory"), without the full stop Windows ends it with: the status line gives its own.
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

QString Caption(const QWidget *control)
{
    if (const auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    return control->property("text").toString();
}

} // namespace

class TestFrmWeb : public QObject
{
    Q_OBJECT

private slots:
    void laysOutEveryControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("enabled");

        const auto row = [](const char *name, const char *kind, const QString &caption, QRect rect,
                            bool enabled = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QByteArray(kind) << caption << rect << enabled;
        };
        row("Frame1", "QGroupBox", QStringLiteral(u"Marbrel\u00AE Options"), DesignRect(0, 0, 9615, 3495));
        row("Label1", "QLabel", QStringLiteral("Polling Interval"), DesignRect(240, 360, 1095, 255));
        row("txtPoll", "QLineEdit", QString(), DesignRect(1440, 240, 1215, 375));
        row("Label4", "QLabel", QStringLiteral("seconds"), DesignRect(2760, 360, 615, 255));
        row("Label5", "QLabel", QStringLiteral("Page Title"), DesignRect(4200, 360, 735, 255));
        row("txtHN", "QLineEdit", QString(), DesignRect(5040, 240, 3735, 375));
        row("Label8", "QLabel", QStringLiteral("RCon Password"), DesignRect(3720, 840, 1215, 255));
        row("txtPassword", "QLineEdit", QString(), DesignRect(5040, 720, 2775, 375));
        row("Label3", "QLabel", QStringLiteral("Retrieve ?"), DesignRect(240, 1080, 855, 255));
        row("chkUser(0)", "QCheckBox", QStringLiteral("Users"), DesignRect(1320, 960, 735, 375), false);
        row("chkUser(2)", "QCheckBox", QStringLiteral("Deaths"), DesignRect(2280, 960, 855, 375), false);
        row("chkUser(1)", "QCheckBox", QStringLiteral("Kills"), DesignRect(1320, 1320, 735, 375), false);
        row("chkUser(3)", "QCheckBox", QStringLiteral("Time Online"), DesignRect(2280, 1320, 975, 375), false);
        row("Label6", "QLabel", QStringLiteral("Server IP"), DesignRect(4200, 1320, 735, 255));
        row("txtIP", "QLineEdit", QString(), DesignRect(5040, 1200, 2055, 375));
        row("Label7", "QLabel", QStringLiteral("Server Port"), DesignRect(4080, 1800, 855, 255));
        row("txtPort", "QLineEdit", QString(), DesignRect(5040, 1680, 1215, 375));
        row("Label2", "QLabel", QStringLiteral("Web Directory"), DesignRect(240, 2280, 1095, 255));
        row("txtDir", "QLineEdit", QString(), DesignRect(1320, 2160, 3975, 375));
        row("cmdBrowse", "QPushButton", QStringLiteral("Browse..."), DesignRect(5400, 2160, 1575, 375));
        row("cmdStart", "QPushButton", QStringLiteral(u"Start Marbrel\u00AE"), DesignRect(5400, 3000, 1575, 375));
        row("cmdStop", "QPushButton", QStringLiteral(u"Stop Marbrel\u00AE"), DesignRect(7200, 3000, 1575, 375), false);
    }
    void laysOutEveryControl()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, kind);
        QFETCH(QString, caption);
        QFETCH(QRect, rect);
        QFETCH(bool, enabled);

        StatsWindow stats;
        const QWidget *control = stats.window.findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(QByteArray(control->metaObject()->className()), kind);
        QCOMPARE(Caption(control), caption);
        QRect placed(control->mapTo(&stats.window, QPoint(0, 0)), control->size());
        // A label may take room to its right for its whole caption; it stands where designed.
        if (kind == "QLabel" && placed.width() > rect.width())
            placed.setWidth(rect.width());
        QCOMPARE(placed, rect);
        QCOMPARE(control->isEnabled(), enabled);
        QCOMPARE(control->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(control->font().pointSizeF(), 8.25);
        QCOMPARE(control->font().bold(), name == QStringLiteral("Frame1"));
        QCOMPARE(control->font().italic(), name == QStringLiteral("Label4"));
    }

    void isAFixedWindowWithItsOwnIcon()
    {
        StatsWindow stats;
        QCOMPARE(stats.window.windowTitle(), QStringLiteral(u"Marbrel\u00AE"));
        QCOMPARE(stats.window.size(), QSize(642, 233));
        QCOMPARE(stats.window.minimumSize(), stats.window.maximumSize());
        QVERIFY(!(stats.window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!stats.window.windowIcon().isNull());
        QCOMPARE(stats.Box("txtPassword")->echoMode(), QLineEdit::Password);
        QVERIFY(stats.Find<QCheckBox>("chkUser(0)")->isChecked());
        for (const char *unchecked : {"chkUser(1)", "chkUser(2)", "chkUser(3)"})
            QVERIFY(!stats.Find<QCheckBox>(unchecked)->isChecked());
        QVERIFY(!stats.Find<ClockTimer>("tmrWeb")->isActive());
    }

    void restoresTheStoredValues_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("first start, nothing stored") << false;
        QTest::newRow("values stored") << true;
    }
    void restoresTheStoredValues()
    {
        QFETCH(bool, stored);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("rcon.ini"));
        const QString section = QStringLiteral("MARBREL");
        const QList<std::pair<const char *, const char *>> keys = {{"Path", "txtDir"},
                                                                   {"LastIP", "txtIP"},
                                                                   {"LastPort", "txtPort"},
                                                                   {"LastPoll", "txtPoll"},
                                                                   {"LastTitle", "txtHN"}};
        if (stored) {
            for (const auto &[key, box] : keys)
                WriteSetting(section, QString::fromLatin1(key), QStringLiteral("value of ") + QLatin1String(box),
                             settings);
            WriteSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), QStringLiteral("console's"), settings);
        }
        frmWeb window(settings);
        for (const auto &[key, box] : keys) {
            const QString expected = stored ? QStringLiteral("value of ") + QLatin1String(box) : QString();
            QCOMPARE(window.findChild<QLineEdit *>(QLatin1String(box))->text(), expected);
        }
        QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->text().isEmpty());
    }

    // The title keeps every letter from one run to the next: LastTitle holds it as designed, in
    // the code page (a letter beyond it as "?"), LastTitleUtf8 whole, as UTF-8. The whole one
    // counts only while LastTitle still matches it: a hand or an older program may have changed
    // LastTitle alone since.
    void theTitleKeepsEveryLetter_data()
    {
        QTest::addColumn<QByteArray>("section"); // the file's MARBREL section, or empty: typed
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("designTitle");
        QTest::addColumn<QByteArray>("wholeTitle");
        const QString title = QStringLiteral(u"\u0421\u0435\u0440\u0432\u0435\u0440 \u017Dlu\u0165\u00E1k");
        const QByteArray ansi("?????? \x8Elu?\xE1k");
        const QByteArray utf8 = title.toUtf8();
        QTest::newRow("typed, then closed") << QByteArray() << title << ansi << utf8;
        QTest::newRow("both keys stored") << "LastTitle=" + ansi + "\r\nLastTitleUtf8=" + utf8 << title << ansi << utf8;
        QTest::newRow("LastTitle changed since")
            << "LastTitle=Other\r\nLastTitleUtf8=" + utf8 << QStringLiteral("Other") << QByteArray("Other")
            << QByteArray("Other");
        QTest::newRow("the whole title no UTF-8")
            << "LastTitle=" + ansi + "\r\nLastTitleUtf8=\xC3(" << FromAnsi(ansi) << ansi << FromAnsi(ansi).toUtf8();
        QTest::newRow("only LastTitle, as older programs left it")
            << QByteArray("LastTitle=Caf\xE9") << QStringLiteral(u"Caf\u00E9") << QByteArray("Caf\xE9")
            << QByteArray("Caf\xC3\xA9");
    }
    void theTitleKeepsEveryLetter()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, shown);
        QFETCH(QByteArray, designTitle);
        QFETCH(QByteArray, wholeTitle);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("rcon.ini"));
        if (!section.isEmpty()) {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[MARBREL]\r\n" + section + "\r\n");
        }
        {
            frmWeb window(settings);
            auto *txtHN = window.findChild<QLineEdit *>(QStringLiteral("txtHN"));
            if (section.isEmpty())
                txtHN->setText(shown);
            QCOMPARE(txtHN->text(), shown);
            window.show();
            QVERIFY(window.close());
        }
        const QByteArray saved = FileBytes(settings);
        QCOMPARE(FindProfileValue(saved, "MARBREL", "LastTitle"), designTitle);
        QCOMPARE(FindProfileValue(saved, "MARBREL", "LastTitleUtf8"), wholeTitle);
    }

    // A FIFO (whose open would wait for ever), a device or a folder where the settings should be:
    // the window starts at once and says which file and why.
    void startsAndSaysWhyWhenTheSettingsAreNoPlainFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("it is a FIFO, not a plain file");
        QTest::newRow("a device") << QStringLiteral("device") << QStringLiteral("it is a device, not a plain file");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("a folder of that name is in the way");
    }
    void startsAndSaysWhyWhenTheSettingsAreNoPlainFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        MessageRecorder messages;
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("rcon.ini"));
        if (const auto whyNot = WhyNoFifosOrDevices(); whyNot && kind != QStringLiteral("folder"))
            QSKIP(qPrintable(*whyNot));
        if (kind == QStringLiteral("fifo"))
            QVERIFY(MakeFifo(settings));
        else if (kind == QStringLiteral("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settings));
        else
            QVERIFY(QDir().mkdir(settings));
        frmWeb window(settings);
        QCOMPARE(messages.Messages.size(), 1);
        QCOMPARE(messages.Messages.first().Icon, QMessageBox::Warning);
        QVERIFY2(messages.Messages.first().Text.contains(QDir::toNativeSeparators(settings) +
                                                         QStringLiteral(" cannot be read: ") + reason),
                 qPrintable(messages.Messages.first().Text));
        QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("txtIP"))->text().isEmpty());
    }

    void tabsThroughTheBoxesAndButtons()
    {
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        QCOMPARE(QApplication::focusWidget(), stats.Box("txtPoll"));
        stats.Button("cmdStop")->setEnabled(true); // as while polling, so it joins the order
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(order,
                 QStringLiteral(
                     "txtPoll txtHN txtPassword txtIP txtPort txtDir cmdBrowse cmdStart cmdStop cmdServers txtPoll")
                     .split(u' '));
    }

    void startRefusesWhatItCannotUse_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("offending");
        QTest::addColumn<QString>("message");

        const QString ok = QStringLiteral("ok");
        const QString host = QStringLiteral("127.0.0.1");
        const QString empty = QStringLiteral("You didn't fill in all the fields.");
        const QString badPort = QStringLiteral("The port must be a whole number from 1 to 65535.");
        const QString badInterval =
            QStringLiteral("The polling interval must be a whole number of seconds from 0 to 3600.");
        QTest::newRow("port empty") << QString() << QStringLiteral("5") << host << QStringLiteral("txtPort") << empty;
        QTest::newRow("port not a number")
            << QStringLiteral("27o15") << QStringLiteral("5") << host << QStringLiteral("txtPort") << badPort;
        QTest::newRow("port 0") << QStringLiteral("0") << QStringLiteral("5") << host << QStringLiteral("txtPort")
                                << badPort;
        QTest::newRow("port 65536") << QStringLiteral("65536") << QStringLiteral("5") << host
                                    << QStringLiteral("txtPort") << badPort;
        QTest::newRow("port negative") << QStringLiteral("-27015") << QStringLiteral("5") << host
                                       << QStringLiteral("txtPort") << badPort;
        QTest::newRow("interval empty") << ok << QString() << host << QStringLiteral("txtPoll") << empty;
        QTest::newRow("interval a fraction")
            << ok << QStringLiteral("2.5") << host << QStringLiteral("txtPoll") << badInterval;
        QTest::newRow("interval negative")
            << ok << QStringLiteral("-1") << host << QStringLiteral("txtPoll") << badInterval;
        QTest::newRow("interval 3601") << ok << QStringLiteral("3601") << host << QStringLiteral("txtPoll")
                                       << badInterval;
        QTest::newRow("interval huge") << ok << QStringLiteral("99999999999") << host << QStringLiteral("txtPoll")
                                       << badInterval;
        QTest::newRow("host empty") << ok << QStringLiteral("5") << QString() << QStringLiteral("txtIP") << empty;
        QTest::newRow("password empty") << ok << QStringLiteral("5") << host << QStringLiteral("txtPassword") << empty;
        QTest::newRow("a password of spaces is a password")
            << QStringLiteral("x") << QStringLiteral("5") << host << QStringLiteral("txtPort") << badPort;
        QTest::newRow("port checked before the interval")
            << QStringLiteral("x") << QStringLiteral("x") << host << QStringLiteral("txtPort") << badPort;
        QTest::newRow("empty boxes before a bad port")
            << QStringLiteral("x") << QStringLiteral("5") << QString() << QStringLiteral("txtIP") << empty;
    }
    void startRefusesWhatItCannotUse()
    {
        QFETCH(QString, port);
        QFETCH(QString, seconds);
        QFETCH(QString, host);
        QFETCH(QString, offending);
        QFETCH(QString, message);

        MessageRecorder messages;
        LoopbackServer server;
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        stats.Fill(host, server.Port(), seconds,
                   offending == QStringLiteral("txtPassword") ? QString() : QStringLiteral("   "));
        if (port != QStringLiteral("ok"))
            stats.Box("txtPort")->setText(port);
        stats.Box("txtHN")->setFocus();

        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QCOMPARE(messages.Messages, (QList<ShownMessage>{{message, QMessageBox::Critical}}));
        QLineEdit *box = stats.Box(offending.toLatin1().constData());
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->selectedText(), box->text());
        QVERIFY(stats.Button("cmdStart")->isEnabled());
        QVERIFY(!stats.Button("cmdStop")->isEnabled());
        QVERIFY(!stats.Find<ClockTimer>("tmrWeb")->isActive());
        QCOMPARE(server.Receive(200), QByteArray());
    }

    void startTakesTheIntervalInWholeSeconds_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("ticking");
        QTest::newRow("1 second") << QStringLiteral("1") << 1000 << true;
        QTest::newRow("32 seconds") << QStringLiteral("32") << 32000 << true;
        QTest::newRow("an hour, the longest") << QStringLiteral("3600") << 3600000 << true;
        QTest::newRow("blanks around it") << QStringLiteral(" 10 ") << 10000 << true;
        QTest::newRow("0: the challenge only") << QStringLiteral("0") << 0 << false;
    }
    void startTakesTheIntervalInWholeSeconds()
    {
        QFETCH(QString, seconds);
        QFETCH(int, intervalMs);
        QFETCH(bool, ticking);

        LoopbackServer server;
        StatsWindow stats;
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), seconds);
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QCOMPARE(server.Receive(), ChallengeRequest);
        const ClockTimer *timer = stats.Find<ClockTimer>("tmrWeb");
        QCOMPARE(timer->isActive(), ticking);
        QCOMPARE(timer->interval(), intervalMs);
        QVERIFY(!stats.Button("cmdStart")->isEnabled());
        QVERIFY(stats.Button("cmdStop")->isEnabled());
    }

    void enterStartsFromAnyBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("address") << QStringLiteral("txtIP");
        QTest::newRow("password") << QStringLiteral("txtPassword");
        QTest::newRow("interval") << QStringLiteral("txtPoll");
    }
    void enterStartsFromAnyBox()
    {
        QFETCH(QString, box);
        LoopbackServer server;
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("30"));
        stats.window.findChild<QLineEdit *>(box)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(server.Receive(), ChallengeRequest);
        QVERIFY(stats.Button("cmdStop")->isEnabled());
    }

    // A whole list rewrites the page, its names and its count from every datagram it came in;
    // what is not a list (the challenge's answer, an echo) leaves the page as it is, and before
    // the first list there is no page at all.
    void writesThePageForEveryWholeList()
    {
        LoopbackServer server;
        StatsWindow stats;
        const QDateTime evening(QDate(2024, 5, 6), QTime(20, 0, 30));
        stats.window.SetClock([evening] { return evening; });
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("0"));
        stats.Box("txtHN")->setText(QStringLiteral("Friday Night"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QCOMPARE(server.Receive(), ChallengeRequest);

        const auto pageWith = [evening](const QByteArray &body) {
            return StatsPageText(QStringLiteral("Friday Night"), body, StampFor(evening, QLocale::system()));
        };
        server.Reply(Fixture(QStringLiteral("challenge-reply.bin")));
        server.Reply(Fixture(QStringLiteral("echo-hello.bin")));
        QTRY_VERIFY(stats.Status().contains(QStringLiteral("holds no player list: hello")));
        QVERIFY(!QFileInfo::exists(stats.page));

        const QByteArray firstTen = "Long Name Player Number 00<br>Long Name Player Number 01<br>"
                                    "Long Name Player Number 02<br>Long Name Player Number 03<br>"
                                    "Long Name Player Number 04<br>Long Name Player Number 05<br>"
                                    "Long Name Player Number 06<br>Long Name Player Number 07<br>"
                                    "Long Name Player Number 08<br>Long Name Player Number 09";
        server.Reply(Fixture(QStringLiteral("users-32long.bin")));
        server.Reply(Fixture(QStringLiteral("users-32long-1.bin")));
        QTRY_COMPARE(stats.Page(), pageWith(firstTen));
        QVERIFY(stats.Status().contains(QStringLiteral(" Page written with 32 players: ")));
        server.Reply(Fixture(QStringLiteral("challenge-reply.bin")));
        server.Reply(Fixture(QStringLiteral("users-0.bin")));
        QTRY_COMPARE(stats.Page(), pageWith(NineJoiners));
    }

    // What the server sends instead of a list says nothing of who is playing: the page keeps
    // its players, and the status line tells what came. An empty list still empties the page.
    void aRefusalLeavesThePageAsItWas_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong password") << QStringLiteral("bad-password.bin")
                                        << QStringLiteral("The server refused the password: Bad rcon_password. ") +
                                               FirstRefusal;
        QTest::newRow("banned") << QStringLiteral("banned.bin")
                                << QStringLiteral("The server refused: You have been banned from this server. It has "
                                                  "banned this computer's address: nothing more is polled until Stop "
                                                  "and Start.");
        QTest::newRow("no password set")
            << QStringLiteral("no-password-set.bin")
            << QStringLiteral("The server refused the password: Bad rcon_password. No password set for this server. ") +
                   FirstRefusal;
        QTest::newRow("a stale challenge, renewed")
            << QStringLiteral("real-engines/rehlds-badchallenge-1.bin")
            << QStringLiteral("The server no longer knew the challenge (No challenge for your address.); a new one "
                              "has been asked for, and the next poll uses it.");
    }
    void aRefusalLeavesThePageAsItWas()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, said);
        LoopbackServer server;
        StatsWindow stats;
        const QString time = StartAtNoon(stats, server, QStringLiteral("0"));
        QVERIFY(!time.isEmpty());
        server.Reply(Fixture(QStringLiteral("users-3.bin")));
        QTRY_VERIFY(stats.Page().contains("Alpha<br>Bravo<br>Charlie"));
        const QByteArray withPlayers = stats.Page();

        server.Reply(Fixture(fixture));
        QTRY_COMPARE(stats.Status(), time + u' ' + said);
        QCOMPARE(stats.Page(), withPlayers);

        server.Reply(Fixture(QStringLiteral("users-0.bin")));
        QTRY_VERIFY(stats.Page().contains(NineJoiners));
        QCOMPARE(stats.Status(),
                 QStringLiteral("%1 Page written with 0 players: %2.").arg(time, QDir::toNativeSeparators(stats.page)));
    }

    // One line in the frame's free corner says what happened last, with its time.
    void theStatusLineSaysWhatHappenedLast_data()
    {
        QTest::addColumn<QString>("happening");
        // %1 the time, %2 the server's port, %3 the page, %5 the system's reason for a file in a
        // folder that is not there
        QTest::addColumn<QString>("status");
        QTest::newRow("page written") << QStringLiteral("users-3")
                                      << QStringLiteral("%1 Page written with 3 players: %4.");
        QTest::newRow("one player") << QStringLiteral("one player")
                                    << QStringLiteral("%1 Page written with 1 player: %4.");
        QTest::newRow("page not written") << QStringLiteral("no folder") << QStringLiteral("%1 Cannot write %3: %5.");
        QTest::newRow("refused") << QStringLiteral("bad-password")
                                 << QStringLiteral("%1 The server refused the password: Bad rcon_password. ") +
                                        FirstRefusal;
        QTest::newRow("nothing answers") << QStringLiteral("silence")
                                         << QStringLiteral("%1 Nothing answered at 127.0.0.1:%2 in 5 seconds, over UDP "
                                                           "or TCP: check the address and the port, and that the "
                                                           "server is running.");
        QTest::newRow("stopped") << QStringLiteral("stop") << QStringLiteral("%1 Stopped.");
    }
    void theStatusLineSaysWhatHappenedLast()
    {
        QFETCH(QString, happening);
        QFETCH(QString, status);
        LoopbackServer server;
        StatsWindow stats;
        const QString folder =
            happening == QStringLiteral("no folder") ? stats.dir.filePath(QStringLiteral("missing")) : stats.pageFolder;
        const QString time = StartAtNoon(stats, server, QStringLiteral("1"), folder);
        QVERIFY(!time.isEmpty());
        // What the session found of the server's protocols may follow at once: a refused TCP
        // connection on loopback can come back before the challenge is read (under Wine it does).
        const QString waiting =
            QStringLiteral("%1 Waiting for the first player list from 127.0.0.1:%2.").arg(time).arg(server.Port());
        QVERIFY2(stats.Status().startsWith(waiting), qPrintable(stats.Status()));

        if (happening == QStringLiteral("stop")) {
            QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        } else if (happening == QStringLiteral("one player")) {
            server.Reply(QByteArray(4, '\xFF') +
                         "luserid : uniqueid : name\n------ : ---------: ----\n"
                         "     2 : 1 : Solo\n1 users\n" +
                         '\0' + '\0');
        } else if (happening != QStringLiteral("silence")) {
            server.Reply(Fixture(happening == QStringLiteral("no folder") ? QStringLiteral("users-3.bin")
                                                                          : happening + QStringLiteral(".bin")));
        }
        const QString expected =
            QString(status)
                .replace(QStringLiteral("%1"), time)
                .replace(QStringLiteral("%2"), QString::number(server.Port()))
                .replace(QStringLiteral("%3"),
                         QDir::toNativeSeparators(stats.dir.filePath(QStringLiteral("missing/marbrel.html"))))
                .replace(QStringLiteral("%4"), QDir::toNativeSeparators(stats.page))
                .replace(QStringLiteral("%5"), ReasonForAMissingFolder(stats.dir.filePath(QStringLiteral("missing"))));
        QTRY_COMPARE_WITH_TIMEOUT(stats.Status(), expected, 8000);
    }

    // A page path too long for the corner gives up its middle, the words around it stay whole,
    // and the tip holds the whole line.
    void aLongPagePathGivesUpItsMiddle()
    {
        LoopbackServer server;
        StatsWindow stats;
        const QString folder = stats.dir.filePath(QString(150, u'f'));
        QVERIFY(QDir().mkdir(folder));
        const QString time = StartAtNoon(stats, server, QStringLiteral("0"), folder);
        QVERIFY(!time.isEmpty());
        server.Reply(Fixture(QStringLiteral("users-3.bin")));

        const auto *status = stats.Find<QLabel>("lblStatus");
        const QString before = time + QStringLiteral(" Page written with 3 players: ");
        const QString page = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("marbrel.html")));
        QTRY_COMPARE(status->toolTip(), before + page + u'.');
        QVERIFY2(status->text().startsWith(before) && status->text().endsWith(u'.'), qPrintable(status->text()));
        const QString shown = status->text().mid(before.size()).chopped(1);
        QVERIFY2(shown.contains(u'\u2026'), qPrintable(shown));
        QVERIFY(page.startsWith(shown.section(u'\u2026', 0, 0)));
        QVERIFY(page.endsWith(shown.section(u'\u2026', 1)));
        QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->width());
    }

    // A line longer than the corner's lines (a refusal, with what it means for a ban) shows the
    // words that fit, then an ellipsis, never a line cut off above; a line that fits shows whole.
    void aLongLineEndsWhereTheCornerEnds()
    {
        LoopbackServer server;
        StatsWindow stats;
        const QString time = StartAtNoon(stats, server, QStringLiteral("0"));
        QVERIFY(!time.isEmpty());
        const auto *status = stats.Find<QLabel>("lblStatus");
        QTRY_VERIFY(stats.FoundProtocol());
        QCOMPARE(status->text(), stats.Status());

        server.Reply(Fixture(QStringLiteral("bad-password.bin")));
        const QString whole =
            time + QStringLiteral(" The server refused the password: Bad rcon_password. ") + FirstRefusal;
        QTRY_COMPARE(stats.Status(), whole);
        const QString shown = status->text();
        QVERIFY2(shown.endsWith(u'\u2026') && whole.startsWith(shown.chopped(1)), qPrintable(shown));
        QVERIFY2(shown.size() > whole.size() / 2, qPrintable(shown));
        QVERIFY(status->heightForWidth(status->width()) <= status->height());
    }

    // No answer is said once per silence: the polls that follow do not repeat it, a reply that
    // comes late still writes the page, and a new silence after it is said again.
    void noAnswerIsSaidOncePerSilence()
    {
        LoopbackServer server;
        StatsWindow stats;
        int second = 0;
        stats.window.SetClock([&second] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0, second++)); });
        stats.Fill(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("1"));
        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        QCOMPARE(server.Receive(), ChallengeRequest);
        // Before the server has ever spoken, the silence says that nothing answers there.
        QTRY_VERIFY_WITH_TIMEOUT(stats.Status().contains(QStringLiteral(" Nothing answered at ")), 8000);
        const QString said = stats.Status();
        QTest::qWait(2500); // polls go on, unanswered
        QCOMPARE(stats.Status(), said);

        server.Reply(Fixture(QStringLiteral("users-3.bin")));
        QTRY_VERIFY(stats.Status().contains(QStringLiteral(" Page written with 3 players")));
        QVERIFY(stats.Page().contains("Alpha"));
        QTRY_VERIFY_WITH_TIMEOUT(stats.Status().endsWith(QStringLiteral(" in 5 seconds.")), 8000);
        QVERIFY(stats.Status().contains(QStringLiteral(" No answer from "))); // a new silence, at a later time
    }

    // The boxes stay editable while polling; what is said of the server names the one polled.
    void saysWhichServerIsSilentAsPolled()
    {
        LoopbackServer server;
        StatsWindow stats;
        const QString time = StartAtNoon(stats, server, QStringLiteral("1"));
        QVERIFY(!time.isEmpty());
        stats.Box("txtIP")->setText(QStringLiteral("10.9.8.7"));
        stats.Box("txtPort")->setText(QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(stats.Status(),
                                  QStringLiteral("%1 Nothing answered at 127.0.0.1:%2 in 5 seconds, over UDP or TCP: "
                                                 "check the address and the port, and that the server is running.")
                                      .arg(time)
                                      .arg(server.Port()),
                                  8000);
    }

    // Every caption shows whole in the design's place ("Time Online" wraps inside its box).
    // In the designs' face and in the stand-in a system without it falls back to (DejaVu Sans),
    // every caption of the window and of its folder picker shows whole ("Time Online" wraps inside
    // its box).
    void everyCaptionShowsWhole_data()
    {
        QTest::addColumn<bool>("standIns");
        QTest::newRow("the design's face") << false;
        QTest::newRow("the stand-in") << true;
    }
    void everyCaptionShowsWhole()
    {
        QFETCH(bool, standIns);
        UseStandInFaces(standIns);
        StatsWindow stats;
        QTest::mouseClick(stats.Button("cmdBrowse"), Qt::LeftButton);
        QCOMPARE(CutCaptions(&stats.window), QStringList());
        QVERIFY(stats.window.findChild<frmPath *>());
        QCOMPARE(CutCaptions(stats.window.findChild<frmPath *>()), QStringList());
        UseStandInFaces(false);
    }

    void theStatusLineSitsInTheFreeCorner()
    {
        StatsWindow stats;
        const auto *status = stats.Find<QLabel>("lblStatus");
        QCOMPARE(status->textFormat(), Qt::PlainText);
        QCOMPARE(status->parentWidget(), stats.Find<QGroupBox>("Frame1"));
        QVERIFY(status->parentWidget()->rect().contains(status->geometry()));
        for (const QWidget *control : status->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control != status)
                QVERIFY2(!control->geometry().intersects(status->geometry()), qPrintable(control->objectName()));
        }
        QCOMPARE(stats.window.size(), QSize(642, 233));
    }

    void waitKeepsEventsFlowingWithoutSpinning()
    {
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(50);
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = ProcessorSeconds();
        WaitSeconds(1);
        const double cpuSeconds = ProcessorSeconds() - cpuBefore;
        QVERIFY2(wall.elapsed() >= 950 && wall.elapsed() < 3000, qPrintable(QString::number(wall.elapsed())));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QVERIFY2(cpuSeconds < 0.5, qPrintable(QString::number(cpuSeconds)));
    }
};

QTEST_MAIN(TestFrmWeb)
#include "test_frmweb.moc"
