#include "captions.h"
#include "consolecontroller.h"
#include "consoletest.h"
#include "detectingsession.h"
#include "endpoint.h"
#include "fixtures.h"
#include "logsave.h"
#include "manualclock.h"
#include "platformcases.h"
#include "practiceserver.h"
#include "protocol.h"
#include "replylog.h"
#include "scriptedresolver.h"
#include "serverprotocols.h"
#include "settings.h"
#include "specialfiles.h"
#include "userconfig.h"
#include "windowdesign.h"

#include <QAccessible>
#include <QAction>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

namespace {

const QString Banner = QStringLiteral("Kestrow 0.0.1\n");
const QByteArray Challenge = Prefix + "challenge rcon 12345\n" + '\0';
const QString ChallengeLine = Banner + "challenge rcon 12345\n";
const QString RenewedLine = QStringLiteral("The server no longer knew this console's challenge, so a new one has been "
                                           "asked for. The command was not run: send it again.\n");

// What every control looks like in one of the window's two states. The password box stays open in
// both: a refused password is not sent again, so it must be correctable while connected.
struct ControlStates {
    bool connectEnabled, connectDefault, disconnectEnabled, sendEnabled, sendDefault, addressEnabled, commandEnabled;
};
constexpr ControlStates Disconnected{true, true, false, false, false, true, false};
constexpr ControlStates Connected{false, false, true, true, true, false, true};

bool HasStates(ConsoleWindow &console, const ControlStates &states)
{
    const bool matches = console.cmdConnect()->isEnabled() == states.connectEnabled &&
                         console.cmdConnect()->isDefault() == states.connectDefault &&
                         console.cmdDisconnect()->isEnabled() == states.disconnectEnabled &&
                         console.cmdSend()->isEnabled() == states.sendEnabled &&
                         console.cmdSend()->isDefault() == states.sendDefault &&
                         console.txtIP()->isEnabled() == states.addressEnabled &&
                         console.txtPort()->isEnabled() == states.addressEnabled &&
                         console.txtPassword()->isEnabled() && console.txtSend()->isEnabled() == states.commandEnabled;
    if (!matches)
        qWarning("control states differ");
    return matches;
}

// Connects to a scripted server, answers the challenge request with the given number.
bool ConnectToScripted(ConsoleWindow &console, ScriptedServer &server, const QString &password = "secret")
{
    console.ConnectTo(server.Port(), password);
    CONSOLE_VERIFY(QTest::qWaitFor([&] { return !server.Received.isEmpty(); }));
    CONSOLE_VERIFY(server.Received.last() == Prefix + "challenge rcon");
    return true;
}

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    void cleanup() { m_messages.reset(); }

    void buildsTheWindowAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("fraRes") << "fraRes"
                                << "QGroupBox"
                                << "" << QRect(8, 8, 641, 281) << "RCon Response" << true;
        QTest::newRow("txtGet") << "txtGet"
                                << "ReplyLog"
                                << "fraRes" << QRect(8, 16, 625, 257) << "" << true;
        QTest::newRow("fraCon") << "fraCon"
                                << "QGroupBox"
                                << "" << QRect(8, 296, 641, 161) << "RCon Controls" << true;
        QTest::newRow("txtIP") << "txtIP"
                               << "QLineEdit"
                               << "fraCon" << QRect(112, 24, 153, 25) << "" << true;
        QTest::newRow("txtPort") << "txtPort"
                                 << "QLineEdit"
                                 << "fraCon" << QRect(112, 56, 153, 25) << "" << true;
        QTest::newRow("txtPassword") << "txtPassword"
                                     << "QLineEdit"
                                     << "fraCon" << QRect(384, 24, 153, 25) << "" << true;
        QTest::newRow("txtSend") << "txtSend"
                                 << "QLineEdit"
                                 << "fraCon" << QRect(296, 120, 209, 25) << "" << false;
        QTest::newRow("cmdSend") << "cmdSend"
                                 << "QPushButton"
                                 << "fraCon" << QRect(520, 120, 81, 25) << "Send" << false;
        QTest::newRow("cmdConnect") << "cmdConnect"
                                    << "QPushButton"
                                    << "" << QRect(24, 424, 81, 25) << "Connect" << true;
        QTest::newRow("cmdDisconnect") << "cmdDisconnect"
                                       << "QPushButton"
                                       << "fraCon" << QRect(112, 128, 81, 25) << "Disconnect" << false;
    }
    void buildsTheWindowAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, container);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        ConsoleWindow console;
        auto *control = console.Window().findChild<QWidget *>(name);
        QVERIFY(control);
        QVERIFY(control->inherits(kind.toLatin1()));
        QCOMPARE(control->parentWidget()->objectName(), container);
        QCOMPARE(control->geometry(), geometry);
        const QVariant shown = control->property(kind == "QGroupBox" ? "title" : "plainText");
        QCOMPARE(shown.isValid() ? shown.toString() : control->property("text").toString(), text);
        QCOMPARE(control->isEnabled(), enabled);
        QCOMPARE(control->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(control->font().pointSizeF(), 8.25);
        QCOMPARE(control->font().bold(), kind == "QGroupBox");
    }

    // Every caption shows whole ("Enter Port Number" was cut by a pixel in Tahoma).
    // In the designs' faces and in the stand-ins a system without them falls back to (DejaVu
    // Sans), every caption of every console window shows whole.
    void everyCaptionShowsWhole_data()
    {
        QTest::addColumn<bool>("standIns");
        QTest::newRow("the designs' faces") << false;
        QTest::newRow("the stand-ins") << true;
    }
    void everyCaptionShowsWhole()
    {
        QFETCH(bool, standIns);
        if (standIns && !WhyNoStandInFaces().isEmpty())
            QSKIP(qPrintable(WhyNoStandInFaces()));
        UseStandInFaces(standIns);
        ConsoleWindow console;
        console.Action("mnuAK")->trigger();
        console.Action("mnuInter")->trigger();
        for (const char *name : {"frmMain", "frmAbout", "frmOpt"}) {
            const QWidget *window =
                name == QByteArray("frmMain") ? &console.Window() : console.Window().findChild<QWidget *>(name);
            QVERIFY2(window, name);
            const QStringList cut = CutCaptions(window);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, cut.join(QStringLiteral("; ")))));
        }
        UseStandInFaces(false);
    }

    // The design's size is the first and the smallest; the window may grow and be maximised.
    void startsAtTheDesignsSizeWithItsCaption()
    {
        ConsoleWindow console;
        frmMain &window = console.Window();
        QCOMPARE(window.windowTitle(), QStringLiteral("Counter-Strike Kestrow version 0.0.1"));
        QCOMPARE(window.centralWidget()->size(), QSize(657, 465));
        QCOMPARE(window.size(), window.minimumSize());
        QVERIFY(window.maximumSize().width() > 2000);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(console.txtPassword()->echoMode(), QLineEdit::Password);
        // A hint in the empty port box, never a value: the box is still empty.
        QVERIFY(console.txtPort()->placeholderText().contains("27015"));
        QVERIFY(console.txtPort()->text().isEmpty());
        QStringList labels;
        for (const QLabel *label : window.findChild<QGroupBox *>("fraCon")->findChildren<QLabel *>())
            labels.append(label->text());
        QCOMPARE(labels.mid(0, 4),
                 (QStringList{"Enter IP Address", "Enter Port Number", "RCon Password", "RCon Command"}));
        QVERIFY(HasStates(console, Disconnected));
        QVERIFY(console.Log().isEmpty());
    }

    // At any size the log and its frame take the room beyond the design's, the controls frame
    // keeps its size at the bottom, Connect stays over it, and every control is inside the window.
    void growsWithTheWindow_data()
    {
        QTest::addColumn<QSize>("size"); // an empty size: maximised
        QTest::newRow("the design's size") << QSize(657, 481);
        QTest::newRow("smaller than the design's") << QSize(400, 300);
        QTest::newRow("dragged larger") << QSize(780, 560);
        QTest::newRow("maximised") << QSize();
    }
    void growsWithTheWindow()
    {
        QFETCH(QSize, size);
        ConsoleWindow console;
        frmMain &window = console.Window();
        QVERIFY(console.ShowActive());
        const QSize design = window.size();
        if (size.isEmpty())
            window.showMaximized();
        else
            window.resize(size);
        if (size.isEmpty())
            QTRY_VERIFY(window.isMaximized() && window.width() > design.width());
        const QSize expected = size.isEmpty() ? window.size() : size.expandedTo(design);
        QTRY_COMPARE(window.size(), expected);
        const QSize extra = expected - design;
        QTRY_COMPARE(window.findChild<QWidget *>("fraRes")->geometry(),
                     QRect(8, 8, 641, 281) + QMargins(0, 0, extra.width(), extra.height()));
        QCOMPARE(console.txtGet()->geometry(), QRect(8, 16, 625, 257) + QMargins(0, 0, extra.width(), extra.height()));
        QCOMPARE(window.findChild<QWidget *>("fraCon")->geometry(), QRect(8, 296 + extra.height(), 641, 161));
        QCOMPARE(console.cmdConnect()->geometry(), QRect(24, 424 + extra.height(), 81, 25));
        const QRect client = window.centralWidget()->rect();
        for (QWidget *control : window.centralWidget()->findChildren<QWidget *>()) {
            if (control->isVisible())
                QVERIFY2(client.contains(control->mapTo(window.centralWidget(), control->rect().bottomRight())),
                         qPrintable(control->objectName()));
        }
        // The log's rows follow its height: a view at the end still shows the newest line.
        console.txtGet()->AppendText(QString("row\n").repeated(200));
        QTRY_VERIFY(console.txtGet()->AtEnd());
    }

    // The size at the last close comes back at the next start, within the design's size and the
    // screen's; a window closed maximised starts maximised, at its earlier size underneath.
    void remembersItsSize_data()
    {
        QTest::addColumn<QString>("stored"); // width, height, maximised; empty for nothing stored
        QTest::addColumn<QSize>("started");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("nothing stored") << "" << QSize(657, 481) << false;
        QTest::newRow("larger") << "700,520,0" << QSize(700, 520) << false;
        QTest::newRow("smaller than the design's") << "300,200,0" << QSize(657, 481) << false;
        QTest::newRow("not numbers") << "wide,high,0" << QSize(657, 481) << false;
        QTest::newRow("larger than the screen") << "5000,4000,0" << QSize() << false;
        QTest::newRow("maximised") << "700,520,1" << QSize(700, 520) << true;
    }
    void remembersItsSize()
    {
        QFETCH(QString, stored);
        QFETCH(QSize, started);
        QFETCH(bool, maximised);
        ScratchFolder folder;
        const QString file = folder.SettingsFile();
        if (!stored.isEmpty()) {
            const QStringList values = stored.split(',');
            QVERIFY(!WriteSetting("MAIN", "WindowWidth", values.at(0), file));
            QVERIFY(!WriteSetting("MAIN", "WindowHeight", values.at(1), file));
            QVERIFY(!WriteSetting("MAIN", "WindowMaximized", values.at(2), file));
        }
        {
            frmMain window(CommandList{}, folder.Path());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.isMaximized(), maximised);
            if (started.isEmpty())
                started = window.screen()->availableGeometry().size();
            if (!maximised)
                QCOMPARE(window.size(), started);
            window.close();
        }
        QCOMPARE(ReadSetting("MAIN", "WindowWidth", file), QString::number(started.width()));
        QCOMPARE(ReadSetting("MAIN", "WindowHeight", file), QString::number(started.height()));
        QCOMPARE(ReadSetting("MAIN", "WindowMaximized", file), maximised ? "1" : "0");

        // A size the user gives it is the one the next start takes.
        {
            frmMain window(CommandList{}, folder.Path());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.showNormal();
            window.resize(720, 540);
            QTRY_COMPARE(window.size(), QSize(720, 540));
            window.close();
        }
        frmMain again(CommandList{}, folder.Path());
        QCOMPARE(again.size(), QSize(720, 540));
        QVERIFY(!again.windowState().testFlag(Qt::WindowMaximized));
    }

    // Disconnected, the title is the design's caption; connected, it names the server after a dash,
    // so that two consoles are told apart in the task bar; back to the caption when the session
    // ends, by Disconnect or by the server.
    void titleNamesTheServerWhileConnected()
    {
        PracticeServer server(PracticeServerOptions{0, "secret", 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        frmMain &window = console.Window();
        const QString caption = "Counter-Strike Kestrow version 0.0.1";
        QCOMPARE(window.windowTitle(), caption);
        console.Fill("", "", "");
        console.cmdConnect()->click(); // refused: empty boxes
        QCOMPARE(window.windowTitle(), caption);
        console.ConnectTo(server.Port());
        const QString connected = caption + QString::fromUtf8(" \u2014 127.0.0.1:") + QString::number(server.Port());
        QCOMPARE(window.windowTitle(), connected);
        console.txtSend()->setText("echo hello");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().contains("hello"));
        QCOMPARE(window.windowTitle(), connected);
        console.cmdDisconnect()->click();
        QCOMPARE(window.windowTitle(), caption);
    }

    // Save (Ctrl+S) writes the log as UTF-8 to the file the user picks, all of it; a file that
    // cannot be written is said with its reason, and a cancelled dialog writes nothing.
    void savesTheLog_data()
    {
        QTest::addColumn<QString>("picked"); // in a scratch folder; empty: cancelled
        QTest::addColumn<bool>("saved");
        QTest::newRow("a new file") << "rcon-log.txt" << true;
        QTest::newRow("over an older file") << "older.txt" << true;
        QTest::newRow("in a folder that is not there") << "missing/rcon-log.txt" << false;
        QTest::newRow("cancelled") << "" << false;
    }
    void savesTheLog()
    {
        QFETCH(QString, picked);
        QFETCH(bool, saved);
        QTemporaryDir scratch;
        QFile older(scratch.filePath("older.txt"));
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("an older log, longer than the new one\n") > 0);
        older.close();
        QString suggested;
        SetSavePathAsker([&](const QString &suggestion) {
            suggested = suggestion;
            return picked.isEmpty() ? QString() : scratch.filePath(picked);
        });
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        const QString log = QString::fromUtf8("Kestrow 0.0.1\n# 1 \"J\u00F6rg \u263A\" STEAM_0:1:1077\n");
        console.txtGet()->AppendText(log);
        QTest::keyClick(&console.Window(), Qt::Key_S, Qt::ControlModifier);
        SetSavePathAsker({});
        QVERIFY(suggested.endsWith(".txt"));
        QVERIFY(QFileInfo(suggested).fileName().startsWith("rcon-"));
        QFile written(scratch.filePath(picked));
        if (saved) {
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), log.toUtf8());
            QVERIFY(m_messages->Messages.isEmpty());
        } else if (picked.isEmpty()) {
            QVERIFY(m_messages->Messages.isEmpty());
        } else {
            QVERIFY(!written.exists());
            QCOMPARE(m_messages->Messages.size(), 1);
            QVERIFY(m_messages->Messages.first().Text.contains(QDir::toNativeSeparators(scratch.filePath(picked))));
            QCOMPARE(m_messages->Messages.first().Icon, QMessageBox::Critical);
        }
        QCOMPARE(console.Log(), log); // saving leaves the log as it was
    }

    // Ctrl+L empties the log, and the next reply begins it afresh; Ctrl+F opens the find bar under
    // the log, which finds as the text is typed, goes on with Enter and F3, back with Shift+F3,
    // says when the text is nowhere, and closes with Escape, the log taking its room again.
    void clearsAndFindsInTheLog()
    {
        PracticeServer server(PracticeServerOptions{0, "secret", 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().contains("challenge rcon"));
        ReplyLog *log = console.txtGet();
        const QRect logRect = log->geometry();

        QTest::keyClick(console.txtSend(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(console.Log(), QString());
        for (const char *command : {"echo first", "echo second", "echo first"}) {
            console.txtSend()->setText(command);
            console.cmdSend()->click();
        }
        QTRY_COMPARE(console.Log().count("first \n"), 2);
        QVERIFY(console.Log().contains("second \n"));
        QVERIFY(console.txtSend()->text().isEmpty());

        QTest::keyClick(console.txtSend(), Qt::Key_F, Qt::ControlModifier);
        auto *find = console.Window().findChild<QLineEdit *>("txtFind");
        auto *found = console.Window().findChild<QLabel *>("lblFound");
        QVERIFY(find && found && find->isVisible());
        QVERIFY(find->hasFocus());
        QVERIFY(log->height() < logRect.height());
        const QString text = console.Log();
        const qsizetype first = text.indexOf("FIRST", 0, Qt::CaseInsensitive);
        const qsizetype second = text.indexOf("first", first + 1);
        QTest::keyClicks(find, "FIRST");
        QCOMPARE(log->SelectedText(), "first");
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(log->Text().mid(second, 5), log->SelectedText());
        QAccessibleTextInterface *reading = QAccessible::queryAccessibleInterface(log)->textInterface();
        int start = 0;
        int end = 0;
        reading->selection(0, &start, &end);
        QCOMPARE(start, int(second));
        QTest::keyClick(&console.Window(), Qt::Key_F3, Qt::ShiftModifier);
        reading->selection(0, &start, &end);
        QCOMPARE(start, int(first));
        QVERIFY(console.cmdSend()->isEnabled()); // Enter in the find box sent nothing
        QCOMPARE(server.AcceptedCommands().size(), 3);

        QTest::keyClicks(find, "nowhere");
        QVERIFY(found->text().contains("is not in the log"));
        QTest::keyClick(find, Qt::Key_Escape);
        QVERIFY(!find->isVisible());
        QCOMPARE(log->geometry(), logRect);
        QVERIFY(console.txtSend()->hasFocus());
        QVERIFY(console.Window().isVisible()); // Escape closed the bar, not the window
    }

    void restoresTheLastServerAtLoad_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");

        QTest::newRow("saved before") << QByteArray("[MAIN]\r\nLastIP=10.0.0.7\r\nLastPort=27016\r\n") << "10.0.0.7"
                                      << "27016";
        QTest::newRow("no MAIN section") << QByteArray("[SCHEME]\r\nFormFore=0\r\n") << ""
                                         << "";
        QTest::newRow("no settings file") << QByteArray() << ""
                                          << "";
    }
    void restoresTheLastServerAtLoad()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, address);
        QFETCH(QString, port);
        ScratchFolder folder;
        if (settings.isEmpty())
            QFile::remove(folder.SettingsFile());
        else
            folder.WriteSettingsBytes(settings);
        frmMain window(CommandList{}, folder.Path());
        QCOMPARE(window.findChild<QLineEdit *>("txtIP")->text(), address);
        QCOMPARE(window.findChild<QLineEdit *>("txtPort")->text(), port);
    }

    void refusesToConnectWithoutUsableInput_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port"); // "server": the test server's port
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");

        const QString fields = "You didn't fill in all the fields.";
        const QString portMessage = "The port must be a whole number from 1 to 65535.";
        QTest::newRow("all three empty") << ""
                                         << ""
                                         << "" << fields;
        QTest::newRow("password empty") << "127.0.0.1"
                                        << "server"
                                        << "" << fields;
        QTest::newRow("address empty") << ""
                                       << "server"
                                       << "pw" << fields;
        QTest::newRow("port empty") << "127.0.0.1"
                                    << ""
                                    << "pw" << fields;
        QTest::newRow("bad port and an empty box") << ""
                                                   << "abc"
                                                   << "pw" << fields;
        QTest::newRow("port not a number") << "127.0.0.1"
                                           << "abc"
                                           << "pw" << portMessage;
        QTest::newRow("port of blanks") << "127.0.0.1"
                                        << "  "
                                        << "pw" << portMessage;
        QTest::newRow("port zero") << "127.0.0.1"
                                   << "0"
                                   << "pw" << portMessage;
        QTest::newRow("port negative") << "127.0.0.1"
                                       << "-1"
                                       << "pw" << portMessage;
        QTest::newRow("port above 65535") << "127.0.0.1"
                                          << "65536"
                                          << "pw" << portMessage;
        QTest::newRow("port with a fraction") << "127.0.0.1"
                                              << "27015.5"
                                              << "pw" << portMessage;
    }
    void refusesToConnectWithoutUsableInput()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, message);
        ScriptedServer server;
        ConsoleWindow console;
        console.txtGet()->AppendText("earlier reply");
        console.Fill(address, port == "server" ? QString::number(server.Port()) : port, password);
        console.cmdConnect()->click();
        QCOMPARE(m_messages->Messages, (QList<ShownMessage>{{message, QMessageBox::Critical}}));
        QVERIFY(HasStates(console, Disconnected));
        QCOMPARE(console.Log(), QStringLiteral("earlier reply"));
        QTest::qWait(50);
        QVERIFY(server.Received.isEmpty());
    }

    void connectsWithAddressAndPortAsTyped_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");

        QTest::newRow("plain") << "127.0.0.1"
                               << "%1"
                               << "secret";
        QTest::newRow("host name") << "localhost"
                                   << "%1"
                                   << "secret";
        QTest::newRow("port with blanks and a leading zero") << "127.0.0.1"
                                                             << " 0%1 "
                                                             << "secret";
        QTest::newRow("password of spaces") << "127.0.0.1"
                                            << "%1"
                                            << "   ";
    }
    void connectsWithAddressAndPortAsTyped()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, password);
        ScriptedServer server;
        ConsoleWindow console;
        console.Fill(address, port.arg(server.Port()), password);
        console.cmdConnect()->click();
        QTRY_COMPARE(server.Received, QList<QByteArray>{Prefix + "challenge rcon"});
        QVERIFY(HasStates(console, Connected));
        QVERIFY(m_messages->Messages.isEmpty());
        QCOMPARE(console.txtIP()->text(), address);

        server.Reply(Challenge);
        QTRY_COMPARE(console.Log(), ChallengeLine);
        console.cmdSend()->click();
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), Prefix + "rcon 12345 \"" + password.toLatin1() + "\" ");
    }

    // A name is looked up without blocking the window: Connect returns at once, the window
    // answers during the lookup and says it once it takes a while, and commands typed meanwhile
    // wait and go in order. A name that names no computer is said as such; a Disconnect during the
    // lookup ends it, and its late answer changes nothing.
    void looksANameUpWhileTheWindowAnswers_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("found") << "found";
        QTest::newRow("no such name") << "not found";
        QTest::newRow("disconnected meanwhile") << "disconnect";
    }
    void looksANameUpWhileTheWindowAnswers()
    {
        QFETCH(QString, ending);
        ManualClock clock;
        ScriptedResolver resolver;
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        const QString name = QStringLiteral("slow.example");
        console.Fill(name, QString::number(server.Port()), "secret");
        console.cmdConnect()->click();
        QCOMPARE(resolver.Asked, QStringList{name});
        QVERIFY(HasStates(console, Connected));
        QVERIFY(console.txtSend()->hasFocus());
        clock.Advance(ConsoleController::AnswerWaitSeconds * 1000); // no silence said of a lookup
        QCOMPARE(console.Log(), "Looking up slow.example: what is sent waits until its address is known.\n");
        for (const char *command : {"echo one", "echo two"}) {
            QTest::keyClicks(console.txtSend(), command);
            QTest::keyClick(console.txtSend(), Qt::Key_Return);
            QCOMPARE(console.txtSend()->text(), QString());
        }
        QTest::qWait(50);
        QVERIFY(server.Received.isEmpty());
        if (ending == "disconnect") {
            console.cmdDisconnect()->click();
            QVERIFY(HasStates(console, Disconnected));
        }
        resolver.Answer(name, ending == "not found" ? QHostAddress() : QHostAddress::LocalHost);
        if (ending == "found") {
            QTRY_COMPARE(server.Received.size(), 3);
            QCOMPARE(server.Received,
                     (QList<QByteArray>{Prefix + "challenge rcon", Prefix + "rcon  \"secret\" echo one",
                                        Prefix + "rcon  \"secret\" echo two"}));
            QVERIFY(HasStates(console, Connected));
            return;
        }
        QTest::qWait(100);
        QVERIFY(server.Received.isEmpty());
        QVERIFY(HasStates(console, Disconnected));
        if (ending == "not found")
            QCOMPARE(console.Log(), "Looking up slow.example: what is sent waits until its address is known.\n"
                                    "Cannot find the server slow.example: no computer of that name is known. Check "
                                    "the address. The commands given meanwhile were not sent.\n");
        QVERIFY(m_messages->Messages.isEmpty());
    }

    // A lookup that ends in a moment says nothing of itself.
    void saysNothingOfAQuickLookup()
    {
        ManualClock clock;
        ScriptedResolver resolver;
        ScriptedServer server;
        ConsoleWindow console;
        console.Fill(QStringLiteral("quick.example"), QString::number(server.Port()), "secret");
        console.cmdConnect()->click();
        clock.Advance(DetectingSession::LookupNoteMs - 1);
        QVERIFY(resolver.Answer(QStringLiteral("quick.example"), QHostAddress::LocalHost));
        QTRY_COMPARE(server.Received, QList<QByteArray>{Prefix + "challenge rcon"});
        clock.Advance(1);
        QCOMPARE(console.Log(), QString());
    }

    void talksToThePracticeServer()
    {
        PracticeServer server(PracticeServerOptions{0, "secret", 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        QVERIFY(console.txtIP()->hasFocus());
        const QString caption = console.Window().windowTitle();
        console.ConnectTo(server.Port());
        QVERIFY(HasStates(console, Connected));
        QVERIFY(console.txtSend()->hasFocus());

        // The challenge reply itself is shown, its prefix standing as the banner line.
        QTRY_VERIFY(server.ChallengeFor(QHostAddress::LocalHost) != 0);
        const QString challengeLine =
            Banner + "challenge rcon " + QString::number(server.ChallengeFor(QHostAddress::LocalHost)) + "\n";
        QTRY_COMPARE(console.Log(), challengeLine);

        QTest::keyClicks(console.txtSend(), "echo hello");
        QTest::keyClick(console.txtSend(), Qt::Key_Return);
        QTRY_COMPARE(server.AcceptedCommands(), QList<QByteArray>{"echo hello"});
        QVERIFY(console.txtSend()->text().isEmpty());
        QTRY_COMPARE(console.Log(), challengeLine + Banner + "hello \n");
        QVERIFY(console.txtGet()->AtEnd());

        // A long reply comes as several datagrams, the first one split; all of it is shown.
        console.txtSend()->setText("cvarlist");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().endsWith("120 total convars\n"));
        QVERIFY(console.Log().contains("sv_cvar_0000"));
        QVERIFY(!console.Log().contains(QChar(0xFE)));
        QCOMPARE(console.Window().windowTitle(),
                 caption + QString::fromUtf8(" \u2014 127.0.0.1:") + QString::number(server.Port()));
    }

    // GoldSrc servers speak UDP alone, Source servers TCP alone; the console finds which by itself,
    // says so first, and talks to a server that answers both over TCP (the challenge's answer, no
    // answer to anything typed, is not shown then). Over TCP each reply stands under one banner
    // however many packets it came in, a wrong password is said, and a server that closes the
    // connection leaves the window disconnected.
    void talksToEachKindOfServer_data()
    {
        QTest::addColumn<ServerProtocol>("protocol");
        QTest::addColumn<bool>("overTcp");
        QTest::newRow("GoldSrc: UDP alone") << ServerProtocol::Udp << false;
        QTest::newRow("Source: TCP alone") << ServerProtocol::Tcp << true;
        QTest::newRow("both: the challenge answered first") << ServerProtocol::Both << false;
    }
    void talksToEachKindOfServer()
    {
        QFETCH(ServerProtocol, protocol);
        QFETCH(bool, overTcp);
        PracticeServerOptions options{0, "secret", 3, false};
        options.protocol = protocol;
        std::optional<PracticeServer> server(std::in_place, options);
        QVERIFY(server->Start());
        const QString name = QStringLiteral("127.0.0.1:%1").arg(server->Port());
        // Only TCP is said: a GoldSrc session's log holds only what its server sent.
        const QString protocolLine =
            overTcp ? name + " answers over TCP, as Source servers do: this session uses TCP.\n" : QString();
        ConsoleWindow console;
        console.ConnectTo(server->Port());
        const auto send = [&](const QString &command) {
            console.txtSend()->setText(command);
            console.cmdSend()->click();
        };
        const auto log = [&] { return console.txtGet()->Text(); };

        send("echo hello");
        QTRY_VERIFY(log().endsWith(Banner + "hello \n"));
        QVERIFY2(log().startsWith(protocolLine), qPrintable(log().left(300)));
        QCOMPARE(log().count(" this session uses "), overTcp ? 1 : 0);
        QCOMPARE(log().contains(Banner + "challenge rcon "), !overTcp);
        send("cvarlist");
        QTRY_VERIFY(log().endsWith(overTcp ? "120 total convars/concommands\n" : "120 total convars\n"));
        QVERIFY(log().contains("sv_cvar_0119"));
        if (!overTcp) {
            QVERIFY(!log().contains("secret"));
            return;
        }
        QCOMPARE(log().count(Banner), 2); // one a reply

        // The password goes once, when the connection is made.
        console.cmdDisconnect()->click();
        console.txtPassword()->setText("guess");
        console.cmdConnect()->click();
        send("echo not run");
        QTRY_VERIFY2(log().endsWith("\nThe server refused the password. 1 refusal from this server within 30 "
                                    "seconds; servers ban an address after a few wrong passwords. Nothing more goes "
                                    "with it: correct the password box, then send the command again.\n"),
                     qPrintable(log().right(300)));
        console.txtPassword()->setText("secret");
        send("echo run");
        QTRY_VERIFY(log().endsWith(Banner + "run \n"));
        QCOMPARE(server->AcceptedCommands(), (QList<QByteArray>{"echo hello", "cvarlist", "echo run"}));
        QVERIFY(!log().contains("secret"));
        QVERIFY(!log().contains("guess"));
        QVERIFY(HasStates(console, Connected));

        server.reset();
        QTRY_VERIFY(log().endsWith("\n" + name + " closed the connection.\n"));
        QVERIFY(HasStates(console, Disconnected));

        // The log keeps what the ended session said until Connect begins the next one.
        PracticeServer next(options);
        QVERIFY(next.Start());
        console.txtPort()->setText(QString::number(next.Port()));
        console.cmdConnect()->click();
        send("echo again");
        QTRY_VERIFY(log().endsWith(Banner + "again \n"));
        QCOMPARE(log(), QStringLiteral("127.0.0.1:%1").arg(next.Port()) +
                            " answers over TCP, as Source servers do: this session uses TCP.\n" + Banner + "again \n");
    }

    // Typed beyond the code page, with a password beyond it, right after Connect (so the command
    // waits while the console finds the protocol): a Source server gets both in UTF-8 and echoes
    // the text as typed; a GoldSrc server that has sent no UTF-8 gets nothing, and the log says
    // which character it cannot receive.
    void typedTextArrivesAsTyped_data()
    {
        QTest::addColumn<ServerProtocol>("protocol");
        QTest::newRow("Source") << ServerProtocol::Tcp;
        QTest::newRow("GoldSrc") << ServerProtocol::Udp;
    }
    void typedTextArrivesAsTyped()
    {
        QFETCH(ServerProtocol, protocol);
        const QString password = QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C");
        const QString typed = QStringLiteral("echo h\u00E9llo \u041F\u0440\u0438\u0432\u0435\u0442 \u65E5\u672C");
        PracticeServerOptions options{0, password.toUtf8(), 3, false};
        options.protocol = protocol;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port(), password);
        console.txtSend()->setText(typed);
        console.cmdSend()->click();
        if (protocol == ServerProtocol::Tcp) {
            QTRY_VERIFY2(console.Log().endsWith(Banner + typed.sliced(5) + " \n"), qPrintable(console.Log()));
            QCOMPARE(server.AcceptedCommands(), QList<QByteArray>{typed.toUtf8()});
            return;
        }
        QTRY_VERIFY2(console.Log().endsWith(
                         QStringLiteral("\nNot sent: the command holds the character \"\u041F\" (U+041F), which "
                                        "127.0.0.1:%1 cannot receive: a GoldSrc server reads what it is sent in the "
                                        "Windows-1252 code page until it has sent text in UTF-8 itself.\n")
                             .arg(server.Port())),
                     qPrintable(console.Log()));
        QVERIFY(server.AcceptedCommands().isEmpty());
    }

    // A typo in the password box and a minute of Auto-Status against a server that bans an address
    // after five wrong passwords within 30 seconds: the typo reaches it once, there is no ban, and
    // the password corrected in the box while connected works at once. An emptied box is refused
    // as Connect refuses it, and the command waits in its box.
    void aTypoNeverCostsABan_data()
    {
        QTest::addColumn<ServerProtocol>("protocol");
        QTest::newRow("GoldSrc: UDP") << ServerProtocol::Udp;
        QTest::newRow("Source: TCP") << ServerProtocol::Tcp;
    }
    void aTypoNeverCostsABan()
    {
        QFETCH(ServerProtocol, protocol);
        ManualClock clock;
        PracticeServerOptions options{0, "secret", 3, false};
        options.protocol = protocol;
        options.banAfter = 5;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        // Known from an earlier session: the login goes at once, without waiting for the challenge.
        if (protocol == ServerProtocol::Tcp)
            ServerProtocols::OfThisRun().Remember(QHostAddress::LocalHost, server.Port(), ConsoleProtocol::Tcp);
        console.ConnectTo(server.Port(), "typo");
        QTRY_VERIFY(
            console.Log().contains(protocol == ServerProtocol::Udp ? "challenge rcon " : " this session uses TCP."));
        console.Action("mnuAuto")->trigger();
        clock.Advance(ConsoleController::StatusPollMs);
        QTRY_VERIFY(console.Log().contains("The server refused the password. 1 refusal from this server"));
        for (int tick = 1; tick < 12; ++tick)
            clock.Advance(ConsoleController::StatusPollMs);
        QTest::qWait(100);
        QCOMPARE(console.Log().count("Auto-Status sends nothing with the password the server refused"), 1);
        QVERIFY(HasStates(console, Connected));

        // Corrected a key a tick: no half-typed password goes, each would count towards a ban.
        QVERIFY(console.txtPassword()->isEnabled());
        console.txtPassword()->clear();
        for (const char key : QByteArray("secret")) {
            QTest::keyClick(console.txtPassword(), key);
            clock.Advance(ConsoleController::StatusPollMs);
        }
        QTest::qWait(100);
        const QList<QByteArray> received = server.ReceivedDatagrams();
        const auto withRconCommand = [](const QByteArray &datagram) { return datagram.contains(" \"typo\""); };
        const auto polls = std::count_if(received.begin(), received.end(),
                                         [](const QByteArray &datagram) { return datagram.contains("\" status"); });
        QCOMPARE(polls, protocol == ServerProtocol::Udp ? 1 : 0);
        QCOMPARE(std::count_if(received.begin(), received.end(), withRconCommand),
                 protocol == ServerProtocol::Udp ? 1 : 0);
        QCOMPARE(server.ReceivedLogins(),
                 protocol == ServerProtocol::Udp ? QList<QByteArray>{} : QList<QByteArray>{"typo"});

        console.txtPassword()->clear();
        console.txtSend()->setText("echo fixed");
        console.cmdSend()->click();
        QCOMPARE(m_messages->Messages,
                 (QList<ShownMessage>{{"You didn't fill in all the fields.", QMessageBox::Critical}}));
        QCOMPARE(console.txtSend()->text(), QStringLiteral("echo fixed"));

        console.txtPassword()->setText("secret");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().endsWith(Banner + "fixed \n"));
        QCOMPARE(server.AcceptedCommands(), QList<QByteArray>{"echo fixed"});
        if (protocol == ServerProtocol::Tcp)
            QCOMPARE(server.ReceivedLogins(), (QList<QByteArray>{"typo", "secret"}));
    }

    // Servers of the same TCP packet format differ: the login's answer in a write of its own,
    // output typed 2 and ended by an empty type-2 packet, no mirror. The console logs in and shows
    // each output under its banner all the same.
    void talksToServersOfOtherTcpWays_data()
    {
        QTest::addColumn<int>("loginWrites");
        QTest::addColumn<qint32>("outputType");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("the login's answer in two writes") << 2 << 0 << true;
        QTest::newRow("output of type 2, no mirror") << 1 << 2 << false;
        QTest::newRow("all three") << 2 << 2 << false;
    }
    void talksToServersOfOtherTcpWays()
    {
        QFETCH(int, loginWrites);
        QFETCH(qint32, outputType);
        QFETCH(bool, mirror);
        PracticeServerOptions options{0, "secret", 3, false};
        options.protocol = ServerProtocol::Tcp;
        options.tcpLoginWrites = loginWrites;
        options.outputType = outputType;
        options.mirror = mirror;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().contains(" this session uses TCP."));
        for (const QString command : {"echo one", "echo two"}) {
            console.txtSend()->setText(command);
            console.cmdSend()->click();
        }
        QTRY_VERIFY(console.Log().endsWith(Banner + "one \n" + Banner + "two \n"));
        QCOMPARE(server.AcceptedCommands(), (QList<QByteArray>{"echo one", "echo two"}));
    }

    // A server that drops the connection at the empty packet after a command, and types its
    // output 2: the first command's output is lost with the connection, and the log says so and
    // that the command may have run; from then on commands go without the empty packet and their
    // output shows. Nothing is sent again by itself.
    void talksToAServerThatDropsTheEmptyPacket()
    {
        PracticeServerOptions options{0, "secret", 3, false};
        options.protocol = ServerProtocol::Tcp;
        options.outputType = 2;
        options.dropOnEmptyPacket = true;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().contains(" this session uses TCP."));
        console.txtSend()->setText("echo lost");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().contains("send it again if need be.\n"));
        QVERIFY2(console.Log().contains("closes the connection at the empty packet that marks the end of a command's "
                                        "output, so this session sends commands without it"),
                 qPrintable(console.Log()));
        QVERIFY(!console.Log().contains("lost \n"));
        console.txtSend()->setText("echo shown");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().endsWith(Banner + "shown \n"));
        QCOMPARE(server.AcceptedCommands(), (QList<QByteArray>{"echo lost", "echo shown"}));
        QVERIFY(!console.Log().contains("closed the connection."));
    }

    // A server that spreads a long output over time and never sends the empty packet back: a
    // command typed in the middle of it cuts nothing, every line shows, in order, each output
    // under its banner.
    void showsAnOutputSpreadOverTimeWhole()
    {
        ManualClock clock;
        PracticeServerOptions options{0, "secret", 3, false};
        options.protocol = ServerProtocol::Tcp;
        options.mirror = false;
        options.outputGapMs = 500;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        ServerProtocols::OfThisRun().Remember(QHostAddress::LocalHost, server.Port(), ConsoleProtocol::Tcp);
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().contains(" this session uses TCP."));
        console.txtSend()->setText("cvarlist");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().contains("sv_cvar_0000"));
        console.txtSend()->setText("echo typed meanwhile");
        console.cmdSend()->click();
        for (int step = 0; step < 10; ++step) {
            clock.Advance(options.outputGapMs);
            QTest::qWait(20);
        }
        QTRY_VERIFY(console.Log().contains("120 total convars/concommands\n"));
        const QString log = console.Log();
        QVERIFY(log.contains("typed meanwhile \n"));
        qsizetype at = 0;
        for (int i = 0; i < 120; ++i) {
            const qsizetype next = log.indexOf(QStringLiteral("sv_cvar_%1").arg(i, 4, 10, QLatin1Char('0')), at);
            QVERIFY2(next > at || (i == 0 && next >= 0), qPrintable(QStringLiteral("sv_cvar_%1").arg(i)));
            at = next;
        }
    }

    // Xash3D never answers the challenge but takes commands with an empty one, heads each line
    // with print, colours its text and ends with a datagram of the header alone: the console
    // says the challenge went unanswered, then shows the command's reply without the codes.
    void talksToAServerThatIgnoresTheChallenge()
    {
        PracticeServerOptions options{0, "secret", 2, false};
        options.style = ServerStyle::Xash;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY_WITH_TIMEOUT(console.Log().contains("in 5 seconds, over UDP or TCP. Check the address and the "
                                                        "port, and that the server is running. Some servers never "
                                                        "answer the challenge"),
                                 7000);
        console.txtSend()->setText("users");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().endsWith(Banner + "Warning: Unknown command \"users\"\n"));
        console.txtSend()->setText("status");
        console.cmdSend()->click();
        QTRY_VERIFY(console.Log().contains(Banner + "map: "));
        QTRY_VERIFY(console.Log().contains("   Alpha\t"));
        QCOMPARE(console.Log().count(Banner), 2);
        QVERIFY(!console.Log().contains("^"));
        QCOMPARE(server.AcceptedCommands(), (QList<QByteArray>{"users", "status"}));
    }

    // A server that restarts no longer knows the console's challenge: the console asks for a new
    // one and says the command was not run; it does not send it again by itself, and the next
    // command works.
    void asksForANewChallengeWhenTheServerRestarted()
    {
        PracticeServerOptions options{0, "secret", 3, false};
        options.restartAfter = 1;
        PracticeServer server(options);
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().startsWith(Banner + "challenge rcon "));
        const auto send = [&](const QString &command) {
            console.txtSend()->setText(command);
            console.cmdSend()->click();
        };
        send("echo one");
        QTRY_VERIFY(console.Log().endsWith(Banner + "one \n"));
        send("echo two");
        QTRY_VERIFY(console.Log().contains(Banner + "No challenge for your address.\n" + RenewedLine));
        QTRY_VERIFY(server.ChallengeFor(QHostAddress::LocalHost) != 0);
        QTRY_VERIFY(console.Log().contains(Banner + "challenge rcon " +
                                           QString::number(server.ChallengeFor(QHostAddress::LocalHost))));
        QTest::qWait(300);
        QCOMPARE(server.AcceptedCommands(), QList<QByteArray>{"echo one"});
        send("echo three");
        QTRY_COMPARE(server.AcceptedCommands(), (QList<QByteArray>{"echo one", "echo three"}));
        QTRY_VERIFY(console.Log().endsWith(Banner + "three \n"));
    }

    // The command box and the password go in the server's encoding: the code page, byte for byte,
    // until the server has sent UTF-8. What the server cannot receive (a character, a quote in the
    // password, a request too long for it) is not sent, and the log says why.
    void sendsTheCommandBoxAsItStands_data()
    {
        QTest::addColumn<QByteArray>("serverSaid"); // before the command; empty: nothing
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("datagram"); // empty: nothing sent
        QTest::addColumn<QString>("said");        // the log's line then, after "Not sent: "

        const QByteArray utf8Name = Prefix + "l" + QStringLiteral("\u017Dlu\u0165\u00E1k\n").toUtf8();
        QTest::newRow("command") << QByteArray() << "secret"
                                 << "status" << Prefix + "rcon 12345 \"secret\" status" << QString();
        QTest::newRow("empty command ends with the space") << QByteArray() << "secret"
                                                           << "" << Prefix + "rcon 12345 \"secret\" " << QString();
        QTest::newRow("code page characters")
            << QByteArray() << QStringLiteral("p\u00E4ss") << QStringLiteral("say \u00E9t\u00E9")
            << Prefix + "rcon 12345 \"p\xE4ss\" say \xE9t\xE9" << QString();
        QTest::newRow("quote in the password")
            << QByteArray() << "se\"cret"
            << "users" << QByteArray()
            << QStringLiteral("the password holds a double quote (\"), which a GoldSrc server cannot receive: the "
                              "password goes between double quotes, and nothing in it is escaped.");
        QTest::newRow("beyond the code page")
            << QByteArray() << "secret" << QStringLiteral("echo h\u00E9llo \u041F\u0440\u0438\u0432\u0435\u0442")
            << QByteArray()
            << QStringLiteral("the command holds the character \"\u041F\" (U+041F), which 127.0.0.1:%1 cannot "
                              "receive: a GoldSrc server reads what it is sent in the Windows-1252 code page until it "
                              "has sent text in UTF-8 itself.");
        QTest::newRow("beyond the code page, once the server has sent UTF-8")
            << utf8Name << "secret" << QStringLiteral("kick \"\u0412\u043B\u0430\u0434\"")
            << Prefix + "rcon 12345 \"secret\" kick \"\xD0\x92\xD0\xBB\xD0\xB0\xD0\xB4\"" << QString();
        QTest::newRow("512 bytes after the prefix")
            << QByteArray() << "secret" << QString(492, u'x') << QByteArray()
            << QStringLiteral("the command is too long for this server by 1 byte. A GoldSrc server drops, unanswered, "
                              "a request of more than 511 bytes; this one, with the challenge and the password, would "
                              "be 512.");
    }
    void sendsTheCommandBoxAsItStands()
    {
        QFETCH(QByteArray, serverSaid);
        QFETCH(QString, password);
        QFETCH(QString, command);
        QFETCH(QByteArray, datagram);
        QFETCH(QString, said);
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server, password));
        server.Reply(Challenge);
        QString log = ChallengeLine;
        QTRY_COMPARE(console.Log(), log);
        if (!serverSaid.isEmpty()) {
            server.Reply(serverSaid);
            QTRY_VERIFY(console.Log().size() > log.size());
            log = console.Log();
        }
        console.txtSend()->setText(command);
        console.cmdSend()->click();
        QVERIFY(console.txtSend()->text().isEmpty());
        if (datagram.isEmpty()) {
            QCOMPARE(console.Log(),
                     log + "Not sent: " + QString(said).replace("%1", QString::number(server.Port())) + "\n");
            QVERIFY(!QTest::qWaitFor([&] { return server.Received.size() > 1; }, 300));
            return;
        }
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), datagram);
        QCOMPARE(console.Log(), log); // nothing sent is echoed
    }

    void commandsCarryTheLatestChallenge()
    {
        ScriptedServer server;
        ConsoleWindow console;
        const auto send = [&](const QString &command) {
            console.txtSend()->setText(command);
            console.cmdSend()->click();
            const int before = server.Received.size();
            return QTest::qWaitFor([&] { return server.Received.size() > before; }) ? server.Received.last()
                                                                                    : QByteArray();
        };
        QVERIFY(ConnectToScripted(console, server));
        QCOMPARE(send("a"), Prefix + "rcon  \"secret\" a"); // no challenge reply yet
        server.Reply(Prefix + "challenge rcon 111\n" + '\0');
        QTRY_VERIFY(console.Log().endsWith(Banner + "challenge rcon 111\n"));
        QCOMPARE(send("b"), Prefix + "rcon 111 \"secret\" b");

        console.cmdDisconnect()->click();
        console.cmdConnect()->click();
        QTRY_COMPARE(server.Received.last(), Prefix + "challenge rcon");
        QCOMPARE(send("c"), Prefix + "rcon 111 \"secret\" c"); // the new reply is not in yet
        server.Reply(Prefix + "challenge rcon 222\n" + '\0');
        QTRY_VERIFY(console.Log().endsWith(Banner + "challenge rcon 222\n"));
        QCOMPARE(send("d"), Prefix + "rcon 222 \"secret\" d");
    }

    void showsEveryReplyInTheLog_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<QString>("log");

        QTest::newRow("challenge reply") << QList<QByteArray>{Fixture("challenge-reply.bin")}
                                         << Banner + "challenge rcon 2876193554\n";
        QTest::newRow("print reply") << QList<QByteArray>{Fixture("echo-hello.bin")} << Banner + "hello\n";
        QTest::newRow("empty answer of seven bytes")
            << QList<QByteArray>{Fixture("empty-result.bin")} << Banner + "Command?\n";
        QTest::newRow("wrong challenge: one reply of two datagrams, a new challenge asked for")
            << QList<QByteArray>{Fixture("bad-challenge.bin"), Fixture("bad-password.bin")}
            << Banner + "Bad challenge.\nBad rcon_password.\n" + RenewedLine;
        QTest::newRow("wrong password, and what the console does about it")
            << QList<QByteArray>{Fixture("bad-password.bin")}
            << Banner + "Bad rcon_password.\nThe server refused the password. 1 refusal from this server within 30 "
                        "seconds: with ReHLDS's defaults (a ban for good after 5), 4 more wrong passwords would ban "
                        "this computer's address. Nothing more goes with it: correct the password box, then send the "
                        "command again.\n";
        QTest::newRow("print header removed") << QList<QByteArray>{Prefix + "print\nabc\n"} << Banner + "abc\n";
        QTest::newRow("print without line feed is text")
            << QList<QByteArray>{Prefix + "printabc"} << Banner + "printabc";
        QTest::newRow("colour codes of print-header servers removed")
            << QList<QByteArray>{Fixture("real-engines/xash-unknown-cmd-1.bin"),
                                 Fixture("real-engines/xash-unknown-cmd-2.bin")}
            << Banner + "Warning: Unknown command \"nosuchcommand123\"\n";
        QTest::newRow("UTF-8 names shown as UTF-8")
            << QList<QByteArray>{Fixture("real-engines/rehlds-users-1client-1.bin"),
                                 Fixture("real-engines/rehlds-users-4clients-1.bin")}
            << Banner + "userid : uniqueid : name\n------ : ---------: ----\n     4 : STEAM_ID_LAN : Eve\n1 users\n" +
                   Banner +
                   QStringLiteral(u"userid : uniqueid : name\n------ : ---------: ----\n"
                                  u"    10 : STEAM_ID_LAN : Eve\n"
                                  u"    11 : STEAM_ID_LAN : Zed : the : Great\n"
                                  u"    12 : STEAM_ID_LAN : <b>Bold</b> \uFF06 Co\n"
                                  u"    13 : STEAM_ID_LAN : \u00DCmlaut \u00C4rger\n"
                                  u"4 users\n");
        QTest::newRow("reply's own CR LF") << QList<QByteArray>{Prefix + "la\r\nb\r\n"} << Banner + "a\nb\n";
        QTest::newRow("markup is plain text") << QList<QByteArray>{"<b>bold</b> &lt;"} << Banner + "<b>bold</b> &lt;";
        QTest::newRow("a code-page letter at the end of a reply shows with the quiet")
            << QList<QByteArray>{Prefix + "lcaf\xE9" + QByteArray(2, '\0')} << Banner + QStringLiteral(u"caf\u00E9");
        QTest::newRow("datagrams of one reply join with nothing between")
            << QList<QByteArray>{"ab", "cd", Prefix + "lxyz\n"} << Banner + "abcdxyz\n";
    }
    void showsEveryReplyInTheLog()
    {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(QString, log);
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        for (const QByteArray &datagram : datagrams)
            server.Reply(datagram);
        QTRY_COMPARE(console.Log(), log);
        QVERIFY(console.txtGet()->AtEnd());
    }

    void disconnectReturnsToTheStart()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        const QString caption = console.Window().windowTitle();
        QVERIFY(ConnectToScripted(console, server));
        server.Reply(Challenge);
        QTRY_COMPARE(console.Log(), ChallengeLine);

        console.cmdDisconnect()->click();
        QVERIFY(HasStates(console, Disconnected));
        QVERIFY(console.Log().isEmpty());
        QVERIFY(console.txtIP()->hasFocus());
        QCOMPARE(console.Window().windowTitle(), caption);
        QCOMPARE(server.Received.size(), 1); // nothing is sent on disconnecting

        server.Reply(Prefix + "llate\n"); // the endpoint is closed: nothing reaches the log
        QTest::qWait(100);
        QVERIFY(console.Log().isEmpty());

        QTest::keyClick(console.txtIP(), Qt::Key_Return); // Connect is the default button again
        QTRY_COMPARE(server.Received.size(), 2);
        QCOMPARE(server.Received.last(), Prefix + "challenge rcon");
        QVERIFY(HasStates(console, Connected));
    }

    void ignoresConnectDuringItsOwnEventPass()
    {
        ScriptedServer server;
        ConsoleWindow console;
        console.Fill("127.0.0.1", QString::number(server.Port()), "secret");
        // The click waits in the queue and is delivered inside Connect's own event pass.
        QMetaObject::invokeMethod(console.cmdConnect(), &QPushButton::click, Qt::QueuedConnection);
        console.cmdConnect()->click();
        QTest::qWait(100);
        QCOMPARE(server.Received, QList<QByteArray>{Prefix + "challenge rcon"});
        QVERIFY(HasStates(console, Connected));
        QVERIFY(m_messages->Messages.isEmpty());
    }

    void enterPressesTheDefaultOrTheFocusedButton()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        console.Fill("127.0.0.1", QString::number(server.Port()), "secret");
        console.txtPassword()->setFocus();
        QTest::keyClick(console.txtPassword(), Qt::Key_Enter);
        QTRY_COMPARE(server.Received.size(), 1);
        QVERIFY(HasStates(console, Connected));

        QTest::keyClicks(console.txtSend(), "users");
        QTest::keyClick(console.txtSend(), Qt::Key_Return);
        QTRY_COMPARE(server.Received.size(), 2);
        QVERIFY(server.Received.last().endsWith("\" users"));

        console.cmdDisconnect()->setFocus();
        QTest::keyClick(console.cmdDisconnect(), Qt::Key_Return);
        QVERIFY(HasStates(console, Disconnected));
        QCOMPARE(server.Received.size(), 2);
    }

    void tabFollowsTheDesignedOrder()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        QWidget *window = &console.Window();
        QList<QWidget *> visited;
        for (int i = 0; i < 4; ++i) {
            visited.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited,
                 (QList<QWidget *>{console.txtIP(), console.txtPort(), console.txtPassword(), console.cmdConnect()}));
        QCOMPARE(QApplication::focusWidget(), console.txtIP()); // the other controls are disabled

        QVERIFY(ConnectToScripted(console, server));
        console.cmdSend()->setFocus();
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), console.cmdDisconnect());
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), console.txtPassword()); // open to correction while connected
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), console.txtSend());
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab); // Tab never leaves the command box
        QTest::keyClick(window->focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), console.txtSend());
        QVERIFY(console.txtSend()->text().isEmpty());
    }

    void savesAddressAndPortWhenClosed_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");

        QTest::newRow("close box") << "close box"
                                   << "192.168.1.20"
                                   << "27016";
        QTest::newRow("Exit") << "Exit"
                              << "192.168.1.20"
                              << "27016";
        QTest::newRow("Ctrl+Q") << "Ctrl+Q"
                                << "192.168.1.20"
                                << "27016";
        QTest::newRow("never-used text") << "close box"
                                         << "not an address"
                                         << "no port";
        QTest::newRow("empty boxes") << "Exit"
                                     << ""
                                     << "";
    }
    void savesAddressAndPortWhenClosed()
    {
        QFETCH(QString, by);
        QFETCH(QString, address);
        QFETCH(QString, port);
        ConsoleWindow console;
        WriteSetting("MARBREL", "LastIP", "10.9.9.9", console.Folder.SettingsFile());
        QVERIFY(console.ShowActive());
        console.Fill(address, port, "hunter2");
        if (by == "Exit")
            console.Action("mnuExit")->trigger();
        else if (by == "Ctrl+Q")
            QTest::keyClick(console.txtIP(), Qt::Key_Q, Qt::ControlModifier);
        else
            console.Window().close();
        QVERIFY(!console.Window().isVisible());
        const QString file = console.Folder.SettingsFile();
        QCOMPARE(ReadSetting("MAIN", "LastIP", file), address);
        QCOMPARE(ReadSetting("MAIN", "LastPort", file), port);
        QVERIFY(console.Folder.SettingsBytes().contains("LastIP="));
        QVERIFY(!console.Folder.SettingsBytes().contains("hunter2"));
        QCOMPARE(ReadSetting("MARBREL", "LastIP", file), QStringLiteral("10.9.9.9"));
    }

    // An installed console, whose program folder the user cannot write: the settings go to the
    // user's own file, which starts as the shipped one with the change made. Where even that
    // cannot be made, the close says so once, and nothing is lost.
    void keepsItsSettingsInTheUsersFolderWhenTheProgramsIsReadOnly_data()
    {
        QTest::addColumn<bool>("userFolderUsable");
        QTest::newRow("the user's folder takes them") << true;
        QTest::newRow("the user's folder cannot be made") << false;
    }
    void keepsItsSettingsInTheUsersFolderWhenTheProgramsIsReadOnly()
    {
        QFETCH(bool, userFolderUsable);
        UserConfigFolder user;
        if (!userFolderUsable)
            user.MakeUnusable();
        ConsoleWindow console;
        const QByteArray shipped = console.Folder.SettingsBytes();
        QFile::setPermissions(console.Folder.SettingsFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const QString own = LocateSettings(console.Folder.Path(), UserSettingsFolder()).File;
        QVERIFY(console.ShowActive());
        console.Fill("192.168.1.20", "27016", "hunter2");
        console.Window().close();
        QVERIFY(!console.Window().isVisible());
        QCOMPARE(console.Folder.SettingsBytes(), shipped);

        if (!userFolderUsable) {
            QCOMPARE(m_messages->Messages.size(), 1);
            const ShownMessage &message = m_messages->Messages.first();
            QCOMPARE(message.Icon, QMessageBox::Critical);
            QVERIFY2(message.Text.contains(QDir::toNativeSeparators(own)), qPrintable(message.Text));
            QVERIFY2(message.Text.contains("cannot be made"), qPrintable(message.Text));
            return;
        }
        QCOMPARE(own, user.Kestrow() + "/rcon.ini");
        QCOMPARE(ReadSetting("MAIN", "LastIP", own), QStringLiteral("192.168.1.20"));
        QCOMPARE(ReadSetting("MAIN", "LastPort", own), QStringLiteral("27016"));
        QCOMPARE(ReadSetting("SCHEME", "DefConBack", own),
                 ReadSetting("SCHEME", "DefConBack", console.Folder.SettingsFile()));
        QVERIFY(m_messages->Messages.isEmpty());
        // The next start reads the user's file.
        frmMain reopened({}, console.Folder.Path());
        QCOMPARE(reopened.findChild<QLineEdit *>("txtIP")->text(), QStringLiteral("192.168.1.20"));
    }

    // A FIFO (whose open would wait for ever), a device or a folder where the settings or the
    // command list should be: the console starts at once and says which file and why.
    void startsAndSaysWhyWhenItsFilesAreNoPlainFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        for (const char *file : {"rcon.ini", "comms.txt"}) {
            QTest::addRow("%s a FIFO", file) << file << "fifo"
                                             << "it is a FIFO, not a plain file";
            QTest::addRow("%s a device", file) << file << "device"
                                               << "it is a device, not a plain file";
            QTest::addRow("%s a socket", file) << file << "socket"
                                               << "it is a socket, not a plain file";
            QTest::addRow("%s a folder", file) << file << "folder"
                                               << "a folder of that name is in the way";
        }
    }
    void startsAndSaysWhyWhenItsFilesAreNoPlainFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        UserConfigFolder user;
        QTemporaryDir program;
        const QString path = program.filePath(file);
        if (file != "rcon.ini")
            QVERIFY(QFile::copy(KESTROW_SOURCE_DIR "/data/rcon.ini", program.filePath("rcon.ini")));
        if (const auto whyNot = WhyNoFifosOrDevices(); whyNot && kind != "folder")
            QSKIP(qPrintable(*whyNot));
        if (kind == "fifo")
            QVERIFY(MakeFifo(path));
        else if (kind == "socket")
            QVERIFY(MakeSocket(path));
        else if (kind == "device")
            QVERIFY(QFile::link("/dev/zero", path));
        else
            QVERIFY(QDir().mkdir(path));

        CommandList commands;
        QVERIFY(!LoadCommandList(commands, CommandFilePath(program.path())));
        {
            frmMain window(commands, program.path());
            QCOMPARE(m_messages->Messages.size(), 1);
            const ShownMessage said = m_messages->Messages.first();
            QCOMPARE(said.Icon, QMessageBox::Warning);
            QVERIFY2(said.Text.contains(QDir::toNativeSeparators(path) + " cannot be read: " + reason),
                     qPrintable(said.Text));
            QCOMPARE(window.findChild<QPushButton *>("cmdConnect")->isEnabled(), true);
        }
        QCOMPARE(QFileInfo(path).isFile(), false);
        QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    }

    // Up and Down step through the commands sent in this run, newest first, as in a shell; a
    // command sent twice in a row is there once; neither key completes.
    void upAndDownStepThroughTheCommandsSent_data()
    {
        QTest::addColumn<QString>("keys");      // U for Up, D for Down
        QTest::addColumn<QStringList>("boxes"); // the box after each key
        QTest::newRow("up to the oldest and past it") << "UUUU" << QStringList{"echo hi", "users", "st", "st"};
        QTest::newRow("down past the newest empties the box")
            << "UUDDD" << QStringList{"echo hi", "users", "echo hi", "", ""};
        QTest::newRow("down first does nothing") << "DU" << QStringList{"", "echo hi"};
    }
    void upAndDownStepThroughTheCommandsSent()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, boxes);
        const UserConfigFolder user;
        ScriptedServer server;
        ConsoleWindow console(CommandsFrom({"status", "users"}));
        QVERIFY(console.ShowActive());
        QVERIFY(ConnectToScripted(console, server));
        server.Reply(Challenge);
        for (const QString command : {"st", "users", "users", "echo hi"}) {
            console.txtSend()->setText(command);
            QTest::keyClick(console.txtSend(), Qt::Key_Return);
        }
        QTRY_COMPARE(server.Received.size(), 5);
        for (qsizetype step = 0; step < keys.size(); ++step) {
            QTest::keyClick(console.txtSend(), keys.at(step) == u'U' ? Qt::Key_Up : Qt::Key_Down);
            QCOMPARE(console.txtSend()->text(), boxes.at(step));
            QVERIFY(!console.txtSend()->hasSelectedText()); // "st" is not completed to "status"
        }

        // Memory only: the commands are in no file once the console has closed.
        console.Window().close();
        for (const QString &folder : {console.Folder.Path(), user.Kestrow()}) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains("echo hi"), qPrintable(file.fileName()));
            }
        }
    }

    // File and Functions share Alt+F: the first press opens File, the next moves on to
    // Functions and back, so both menus are reached from the keyboard (Qt's menu bar does it;
    // this keeps it so).
    void altFReachesBothMenusThatShareIt()
    {
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        const auto *file = console.Window().findChild<QMenu *>("mnuFile");
        const auto *functions = console.Window().findChild<QMenu *>("mnuFun");
        QTest::keyClick(&console.Window(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(functions->isVisible());
        QVERIFY(!file->isVisible());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        QVERIFY(!functions->isVisible());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }

    // A server that does not answer the challenge may still take commands: that silence is told
    // as such, and a command that then goes unanswered is told once more, in the words that say
    // what to check. Later requests (Auto-Status's among them) do not repeat it until the server
    // has spoken; a late reply still shows; the console stays connected.
    void saysOnceWhenTheServerIsSilent()
    {
        ManualClock clock;
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        QTRY_COMPARE(console.Log(), QString());
        const QString challengeSilence =
            QStringLiteral("Nothing answered at 127.0.0.1:%1 in 5 seconds, over UDP or TCP. Check the address and the "
                           "port, and that the server is running. Some servers never answer the challenge yet take "
                           "commands, and some say nothing to a wrong password.\n")
                .arg(server.Port());
        const QString silence = QStringLiteral("No answer from 127.0.0.1:%1 in 5 seconds. Check the address, the "
                                               "port and the password.\n")
                                    .arg(server.Port());
        clock.Advance(4999);
        QCOMPARE(console.Log(), QString());
        clock.Advance(1);
        QCOMPARE(console.Log(), challengeSilence);
        QVERIFY(console.cmdDisconnect()->isEnabled());

        console.txtSend()->setText("status");
        console.cmdSend()->click();
        console.Action("mnuAuto")->trigger();
        clock.Advance(5000); // the command's five seconds, and a tick of Auto-Status
        QCOMPARE(console.Log(), challengeSilence + silence);
        clock.Advance(5000); // another tick, and the first one's five seconds
        QTRY_COMPARE(server.Received.size(), 4);
        QCOMPARE(console.Log(), challengeSilence + silence);

        server.Reply(Challenge);
        QTRY_COMPARE(console.Log(), challengeSilence + silence + ChallengeLine);
        console.Action("mnuAuto")->trigger(); // off
        console.txtSend()->setText("users");
        console.cmdSend()->click();
        clock.Advance(5000);
        QCOMPARE(console.Log(), challengeSilence + silence + ChallengeLine + silence);
    }

    // A server whose line falls between two datagrams (it flushes its output at 1399 characters,
    // wherever that is) shows the line whole, under one banner for the whole reply.
    void keepsALineBrokenBetweenDatagramsWhole()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        for (int part = 1; part <= 3; ++part)
            server.Reply(Fixture(QStringLiteral("real-engines/rehlds32-status-%1.bin").arg(part)));
        QTRY_VERIFY(console.Log().endsWith("26 users\n"));
        const QString log = console.Log();
        QVERIFY(log.startsWith(Banner + "hostname:  Half-Life\n"));
        QVERIFY(log.contains("\n#25 \"Bot_Number_18_with_a_long_name\" 25 BOT   0 00:35    0    0\n#26 "));
        QCOMPARE(log.count("Kestrow"), 1);
    }

    // A split reply of which only a part came is no answer: the command's silence is still told.
    void aSplitReplyMissingAPartIsNoAnswer()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        console.txtSend()->setText("cvarlist");
        console.cmdSend()->click();
        server.Reply(Fixture(QStringLiteral("split-cvarlist-1.bin")));
        // Nothing else ever came: the first silence says that nothing answers there.
        QTRY_VERIFY_WITH_TIMEOUT(console.Log().contains("Nothing answered at "), 7000);
        QVERIFY(!console.Log().contains("sv_"));
    }

    // A reply that does not end its last line still leaves the silence a line of its own.
    void theSilenceTakesALineOfItsOwn()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        server.Reply(Prefix + "lno line end" + '\0' + '\0');
        QTRY_COMPARE(console.Log(), Banner + "no line end");
        console.txtSend()->setText("users");
        console.cmdSend()->click();
        QTRY_VERIFY_WITH_TIMEOUT(console.Log().startsWith(Banner + "no line end\nNo answer from "), 7000);
    }

    void exitClosesTheEndpoint()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        QTRY_COMPARE(console.Log(), QString());
        console.Action("mnuExit")->trigger();
        server.Reply(Prefix + "llate\n");
        QTest::qWait(100);
        QCOMPARE(console.Log(), QString());
    }

    void completesAsTheUserTypes_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");

        QTest::newRow("s") << "s"
                           << "status" << 1 << 5;
        QTest::newRow("s v") << "s v"
                             << "sv_cheats" << 2 << 7;
        QTest::newRow("underscore is shift and minus") << "s v Shift _"
                                                       << "sv_cheats" << 3 << 6;
        QTest::newRow("s v _ g") << "s v _ g"
                                 << "sv_gravity" << 4 << 6;
        QTest::newRow("Tab accepts") << "s v _ g Tab"
                                     << "sv_gravity" << 10 << 0;
        QTest::newRow("Shift+Tab accepts too") << "s v _ g Backtab"
                                               << "sv_gravity" << 10 << 0;
        QTest::newRow("nothing begins with n") << "n"
                                               << "n" << 1 << 0;
        QTest::newRow("Caps Lock") << "M P _ T"
                                   << "MP_Timelimit" << 4 << 8;
        QTest::newRow("only the word before the caret") << "s a y Space k"
                                                        << "say kick" << 5 << 3;
        QTest::newRow("a word typed in full") << "k i c k"
                                              << "kick" << 4 << 0;
        QTest::newRow("Backspace removes the suggestion") << "s v _ g Backspace"
                                                          << "sv_g" << 4 << 0;
        QTest::newRow("Delete removes it as well") << "s v _ g Delete"
                                                   << "sv_g" << 4 << 0;
        QTest::newRow("Left only moves the caret") << "s v _ g Tab Left"
                                                   << "sv_gravity" << 9 << 0;
        QTest::newRow("Home and End only move the caret") << "s v _ g Tab Home End"
                                                          << "sv_gravity" << 10 << 0;
        QTest::newRow("keypad digit completes") << "KP1"
                                                << "1v1" << 1 << 2;
    }
    void completesAsTheUserTypes()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        ScriptedServer server;
        CommandList commands = WorkedExampleCommands();
        AddCommandEntry(commands, "1v1");
        SortCommandList(commands);
        ConsoleWindow console(commands);
        QVERIFY(console.ShowActive());
        QVERIFY(ConnectToScripted(console, server));
        QLineEdit *box = console.txtSend();
        const QHash<QString, Qt::Key> named = {
            {"Tab", Qt::Key_Tab},     {"Backtab", Qt::Key_Backtab},     {"Shift", Qt::Key_Shift},
            {"Space", Qt::Key_Space}, {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
            {"Left", Qt::Key_Left},   {"Home", Qt::Key_Home},           {"End", Qt::Key_End}};
        for (const QString &key : keys.split(' ')) {
            if (named.contains(key))
                QTest::keyClick(box, named.value(key));
            else if (key == "KP1")
                QTest::keyClick(box, Qt::Key_1, Qt::KeypadModifier);
            else
                QTest::keyClick(box, key.at(0).toLatin1());
        }
        QCOMPARE(box->text(), text);
        QCOMPARE(box->hasSelectedText() ? box->selectionStart() : box->cursorPosition(), selectionStart);
        QCOMPARE(box->selectionLength(), selectionLength);
        QVERIFY(box->hasFocus());
    }

    void completesOnceWhenAKeyIsLetGo()
    {
        ScriptedServer server;
        ConsoleWindow console(WorkedExampleCommands());
        QVERIFY(ConnectToScripted(console, server));
        QLineEdit *box = console.txtSend();
        const auto send = [box](QEvent::Type type, bool autoRepeat) {
            QKeyEvent event(type, Qt::Key_S, Qt::NoModifier, "s", autoRepeat);
            QApplication::sendEvent(box, &event);
        };
        send(QEvent::KeyPress, false);
        send(QEvent::KeyRelease, true);
        QCOMPARE(box->text(), QStringLiteral("s")); // a repeated release completes nothing
        send(QEvent::KeyPress, true);
        send(QEvent::KeyRelease, true);
        QCOMPARE(box->text(), QStringLiteral("ss"));
        send(QEvent::KeyRelease, false);
        QCOMPARE(box->text(), QStringLiteral("ss"));
        QCOMPARE(box->selectionLength(), 0);
    }

    void sendsASuggestionThatIsStillSelected()
    {
        ScriptedServer server;
        ConsoleWindow console(WorkedExampleCommands());
        QVERIFY(ConnectToScripted(console, server));
        QTest::keyClicks(console.txtSend(), "sv_g");
        QTest::keyClick(console.txtSend(), Qt::Key_Return);
        QTRY_COMPARE(server.Received.size(), 2);
        QVERIFY(server.Received.last().endsWith("\" sv_gravity"));
    }

    void noCommandFileMeansNoCompletion()
    {
        ScriptedServer server;
        ConsoleWindow console(CommandList{}); // what a missing comms.txt leaves
        QVERIFY(ConnectToScripted(console, server));
        QTest::keyClicks(console.txtSend(), "s");
        QCOMPARE(console.txtSend()->text(), QStringLiteral("s"));
        QVERIFY(m_messages->Messages.isEmpty());
    }

    void autoStatusNeedsAConnection()
    {
        ConsoleWindow console;
        QAction *autoStatus = console.Action("mnuAuto");
        QVERIFY(autoStatus->isEnabled());
        QVERIFY(!autoStatus->isChecked());
        autoStatus->trigger();
        QCOMPARE(m_messages->Messages,
                 (QList<ShownMessage>{{"You are not currently connected", QMessageBox::Information}}));
        QVERIFY(!autoStatus->isChecked());
        QVERIFY(!console.Window().findChild<ClockTimer *>("tmrStat")->isActive());
    }

    void autoStatusPollsEveryFiveSeconds()
    {
        PracticeServer server(PracticeServerOptions{0, "secret", 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        console.ConnectTo(server.Port());
        QTRY_VERIFY(console.Log().contains(Banner + "challenge rcon "));
        console.txtSend()->setText("half-typed");

        QAction *autoStatus = console.Action("mnuAuto");
        auto *timer = console.Window().findChild<ClockTimer *>("tmrStat");
        autoStatus->trigger();
        QVERIFY(autoStatus->isChecked());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(server.AcceptedCommands(), QList<QByteArray>{"status"}, 7000);
        const QByteArray challenge = QByteArray::number(server.ChallengeFor(QHostAddress::LocalHost));
        QCOMPARE(server.ReceivedDatagrams().last(), BuildCommandPacket(challenge, "secret", "status"));
        QTRY_VERIFY(console.Log().contains("hostname:  Practice Server"));
        QCOMPARE(console.txtSend()->text(), QStringLiteral("half-typed"));

        autoStatus->trigger();
        QVERIFY(!autoStatus->isChecked());
        QVERIFY(!timer->isActive());
        QVERIFY(m_messages->Messages.isEmpty());
    }

    // Disconnect ends all traffic: a tick while disconnected sends nothing and waits for no answer;
    // the check mark stays, and the next Connect polls again.
    void autoStatusWaitsForTheNextConnect()
    {
        ScriptedServer server;
        ConsoleWindow console;
        QVERIFY(ConnectToScripted(console, server));
        console.Action("mnuAuto")->trigger();
        console.cmdDisconnect()->click();
        QVERIFY(console.Action("mnuAuto")->isChecked());
        auto *tick = console.Window().findChild<ClockTimer *>("tmrStat");
        console.txtPassword()->setText("typed for another server");
        QMetaObject::invokeMethod(tick, "timeout");
        QTest::qWait(300);
        QCOMPARE(server.Received.size(), 1);
        QVERIFY(!console.Window().findChild<DatagramEndpoint *>("wsk")->State());

        console.cmdConnect()->click();
        QTRY_COMPARE(server.Received.size(), 2);
        QMetaObject::invokeMethod(tick, "timeout");
        QTRY_COMPARE(server.Received.size(), 3);
        QCOMPARE(server.Received.last(), Prefix + "rcon  \"typed for another server\" status");
    }

    void aTickBeforeAnyChallengeShowsOneBoxAtATime()
    {
        ConsoleWindow console;
        auto *timer = console.Window().findChild<ClockTimer *>("tmrStat");
        const auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout"); };
        // Ticks go on while a box is open; these come in while the first one is.
        m_messages->OnMessage = [&](const ShownMessage &) {
            m_messages->OnMessage = nullptr;
            tick();
            tick();
        };
        tick();
        const ShownMessage noChallenge{"No challenge sent.  Please try to reconnect.", QMessageBox::Information};
        QCOMPARE(m_messages->Messages, QList<ShownMessage>{noChallenge});
        tick();
        QCOMPARE(m_messages->Messages, (QList<ShownMessage>{noChallenge, noChallenge}));
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
