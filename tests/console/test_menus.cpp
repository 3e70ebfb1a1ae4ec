/*
 * Triggers the console window's menu entries and checks what follows: the menus' layout, the
 * files, addresses and programs handed on, the messages shown, and the About window. Every test
 * builds its own ConsoleWindow on the stack, triggers actions by object name, then reads what the
 * two recorders made by init() have gathered. Tests of a real launch first drop the launch
 * recorder and pass a null opener or starter, so m_launches must not be read after that. A shell
 * script then plays the launched program, and its traces on disk are polled, since it runs in
 * another process.
 */
#include "appinfo.h"
#include "consoletest.h"
#include "frmabout.h"
#include "frmopt.h"
#include "launch.h"
#include "platformcases.h"
#include "programfolder.h"
#include "refusals.h"
#include "settings.h"
#include "userconfig.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QtTest>

namespace {

// The entries of a menu by object name, separators as "-name", each shortcut in brackets.
QStringList Entries(const QMenu *menu)
{
    // The menu's own order is kept, so comparing the list checks the order as well as the names. A
    // separator gives "-mnusep", an entry with a shortcut "mnuSave=Save Log... [Ctrl+S]", one
    // without it "mnuRep=Bug Report".
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries.append((action->isSeparator() ? "-" : "") + action->objectName() +
                       (action->isSeparator() ? "" : "=" + action->text()) +
                       (action->shortcut().isEmpty() ? "" : " [" + action->shortcut().toString() + "]"));
    return entries;
}

// A stand-in for the desktop's opener, xdg-open, first on the search path while it lives: it
// writes the target it was given to <program>.asked, then runs the body given.
class StandInOpener
{
public:
    // PATH is saved before anything can change it. When there is a reason not to go on, the
    // constructor returns with no script written and PATH untouched, so a test must look at
    // WhyNot() and skip before it relies on the opener.
    explicit StandInOpener(const QByteArray &body) : m_path(qgetenv("PATH"))
    {
        m_whyNot = WhyNoScriptAsProgram();
#ifdef Q_OS_WIN
        // On Windows this replaces whatever reason was found above, so the tests that use the
        // class are skipped there in any case.
        m_whyNot = "Windows's shell says at once when nothing opens a target: there is no opener program";
#endif
        if (!m_whyNot.isEmpty())
            return;
        QFile script(Program());
        // A constructor cannot fail a test the way QVERIFY does in a test function, so qFatal ends
        // the whole run here.
        if (!script.open(QIODevice::WriteOnly))
            qFatal("cannot write the stand-in opener");
        // $0 is the script's own path, so the .asked file lands beside it, where Asked() looks.
        // The target is written before the body runs, so it is on record even when the body fails
        // or waits. echo adds a newline, which a comparison has to allow for.
        script.write("#!/bin/sh\necho \"$1\" >\"$0.asked\"\n" + body);
        script.close();
        // Without the execute bit the script would be passed over in the search for a program. It
        // is set after close(), when the whole text is in the file.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script's folder goes in front, so it is found before an installed xdg-open. The ':'
        // is the Unix separator, which is enough because Windows has returned above.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~StandInOpener()
    {
        // Makes the release file even if a test left early at a failed check, so a script waiting
        // for it is told to end. The temporary folder is still there at this point, as members are
        // destroyed after this body.
        Release();
        qputenv("PATH", m_path);
    }
    // Empty when the script is in place and first on PATH, else the text to skip the test with.
    QString WhyNot() const
    {
        return m_whyNot;
    }
    QString Program() const
    {
        return m_dir.filePath(QStringLiteral("xdg-open"));
    }
    // Gives an empty array both before the script has been run and while its file is still empty,
    // so a test can poll this until the target appears. What comes back ends in the newline that
    // echo wrote.
    QByteArray Asked() const
    {
        QFile asked(Program() + ".asked");
        return asked.open(QIODevice::ReadOnly) ? asked.readAll() : QByteArray();
    }
    void Release() const
    {
        // Opening for writing creates the file, and its existence alone is the signal: nothing is
        // written to it.
        QFile release(Program() + ".release");
        (void)release.open(QIODevice::WriteOnly);
    }

private:
    // Holds the script and its .asked, .release and .ended files, and removes them all when the
    // object goes.
    QTemporaryDir m_dir;
    // PATH as it was before the constructor, kept as bytes so that it goes back unchanged.
    QByteArray m_path;
    QString m_whyNot;
};

// Gives null when the window has not been opened or has been deleted. The lookup goes by object
// name among the main window's children, so it depends on the window being parented there.
frmAbout *About(ConsoleWindow &console)
{
    return console.Window().findChild<frmAbout *>("frmAbout");
}

} // namespace

// Qt Test runs the private slots as tests, except for init(), cleanup() and the _data functions,
// which it calls by name: init() and cleanup() around each test and each data row, a _data
// function before the test it supplies.
class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // New recorders for each row mean that counts such as "one message" start from zero and
        // cannot be upset by the row before.
        m_messages = std::make_unique<MessageRecorder>();
        m_launches = std::make_unique<LaunchRecorder>();
    }
    void cleanup()
    {
        // Resetting is harmless when a test has already dropped the launch recorder itself.
        m_launches.reset();
        m_messages.reset();
    }

    void menusAsDesigned_data()
    {
        // The menu column is an object name, used to find the menu. The title column keeps the '&'
        // that marks the mnemonic, as title() returns it. The entries column is in the format that
        // Entries() makes.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("File") << "mnuFile"
                              << "&File"
                              << QStringList{
                                     "-mnusep",        "mnuSave=Save Log... [Ctrl+S]", "mnuServers=Saved Servers...",
                                     "-mnusepServers", "mnuExit=Exit [Ctrl+Q]",        "-mnusep2"};
        QTest::newRow("Edit") << "mnuEdit"
                              << "&Edit"
                              << QStringList{"-mnusep3",
                                             "mnuECom=Edit Auto-Command File",
                                             "mnuInter=Edit Interface",
                                             "-mnusepLog",
                                             "mnuFind=Find in Log... [Ctrl+F]",
                                             "mnuFindNext=Find Next [F3]",
                                             "mnuFindPrev=Find Previous [Shift+F3]",
                                             "mnuClear=Clear Log [Ctrl+L]",
                                             "-mnusep4"};
        QTest::newRow("Functions") << "mnuFun"
                                   << "&Functions"
                                   << QStringList{"-mnusep7", "mnuAuto=Auto-Status",
                                                  QStringLiteral("mnuWeb=Marbrel\u00AE"),
                                                  QStringLiteral("mnuPlayers=Players\u2026"), "-mnusep8"};
        QTest::newRow("About") << "mnuAbout"
                               << "&About"
                               << QStringList{"-mnusep5", "mnuRep=Bug Report", "mnuSugg=Suggestions/Comments",
                                              "mnuAK=About Kestrow", "-mnusep6"};
    }
    void menusAsDesigned()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, entries);
        ConsoleWindow console;
        auto *shown = console.Window().findChild<QMenu *>(menu);
        // Leaves the test at once if the menu is missing, before the pointer is used below.
        QVERIFY(shown);
        QCOMPARE(shown->title(), title);
        QCOMPARE(Entries(shown), entries);
        QVERIFY(!shown->separatorsCollapsible()); // the separators at both ends are drawn
        for (const QAction *action : shown->actions())
            QVERIFY(action->isEnabled());
        // Gathers the menus as they stand on the bar, so a menu that is added, missing or moved
        // fails the comparison even if each one is right in itself.
        QStringList bar;
        for (const QAction *action : console.Window().menuBar()->actions())
            bar.append(action->menu()->objectName());
        QCOMPARE(bar, (QStringList{"mnuFile", "mnuEdit", "mnuFun", "mnuAbout"}));
    }

    void handsFilesAndAddressesToTheDesktop_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("target"); // "folder/" stands for the program folder

        QTest::newRow("Edit Auto-Command File") << "mnuECom"
                                                << "folder/comms.txt";
        QTest::newRow("Bug Report") << "mnuRep"
                                    << "mailto:" + MaintainerMailAddress() + "?subject=Found A Bug!";
        QTest::newRow("Suggestions/Comments")
            << "mnuSugg"
            << "mailto:" + MaintainerMailAddress() + "?subject=Suggestion or Comment About Kestrow";
    }
    void handsFilesAndAddressesToTheDesktop()
    {
        QFETCH(QString, entry);
        QFETCH(QString, target);
        ConsoleWindow console;
        console.Action(entry.toLatin1())->trigger();
        // The program folder is known only once the console exists, so the row holds a prefix
        // instead. For "folder/comms.txt", mid(7) drops the seven characters of "folder/" and
        // leaves "comms.txt", which is then resolved in the console's folder.
        const QUrl expected = target.startsWith("folder/")
                                  ? QUrl::fromLocalFile(QDir(console.Folder.Path()).filePath(target.mid(7)))
                                  : QUrl(target);
        // Comparing the whole list also proves that the address was handed over once and nothing
        // else with it.
        QCOMPARE(m_launches->Opened, QList<QUrl>{expected});
        QCOMPARE(m_launches->Opened.first().toString(), expected.toString());
        QVERIFY(m_launches->Started.isEmpty());
        QVERIFY(m_messages->Messages.isEmpty());
        QVERIFY(!QFile::exists(QDir(console.Folder.Path()).filePath("comms.txt"))); // nothing is created
    }

    // The command file opened for editing is one the user can save and the console reads.
    void editsACommandFileTheUserCanSave_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("opened"); // "program" or "user": whose comms.txt
        QTest::newRow("shipped file can be written") << "writable"
                                                     << "program";
        QTest::newRow("shipped file read-only: a copy is made") << "read-only"
                                                                << "user";
        QTest::newRow("the user's own file") << "own"
                                             << "user";
    }
    void editsACommandFileTheUserCanSave()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, opened);
        // Declared before the console, so the user's folder is set up when the console is built
        // and outlasts it.
        const UserConfigFolder user;
        ConsoleWindow console;
        // The text differs from the "echo" line of the user's own file, so the contents read at
        // the end tell which file was opened.
        const QString shipped = console.Folder.WriteFile("comms.txt", "status\r\nusers\r\n");
        const QString own = user.Kestrow() + "/comms.txt";
        // Covers both the "read-only" and the "own" rows: in each the shipped file cannot be
        // saved, and they differ only in whether the user already has a file.
        if (arrangement != "writable")
            QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (arrangement == "own") {
            // QFile does not create missing folders, so the path has to exist before the file is
            // opened. mkpath also succeeds when it is already there.
            QVERIFY(QDir().mkpath(user.Kestrow()));
            QFile file(own);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("echo\r\n");
        }

        console.Action("mnuECom")->trigger();
        const QString target = opened == "program" ? shipped : own;
        QCOMPARE(m_launches->Opened, QList<QUrl>{QUrl::fromLocalFile(target)});
        // The file opened for editing and the file the console reads must be the same one, or the
        // user's changes would have no effect.
        QCOMPARE(CommandFileToRead(console.Folder.Path(), user.Kestrow()), target);
        QVERIFY(m_messages->Messages.isEmpty());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // In the "own" row the text must still be "echo": the shipped list may not be copied over
        // a file the user has. In the "read-only" row the copy must hold the shipped text in full.
        QCOMPARE(file.readAll(), QByteArray(arrangement == "own" ? "echo\r\n" : "status\r\nusers\r\n"));
        QVERIFY(CanSaveAt(target));
        // With a writable shipped file no copy may appear in the user's folder, while in the two
        // other rows a file must be there.
        QCOMPARE(QFileInfo::exists(own), opened == "user");
    }

    // Closes both ways out: the shipped file cannot be written and the user's folder cannot take a
    // copy. Nothing may then be opened, and a single critical message has to name the user's
    // folder.
    void saysSoWhenNoCommandFileCanBeGivenForEditing()
    {
        UserConfigFolder user;
        user.MakeUnusable();
        ConsoleWindow console;
        const QString shipped = console.Folder.WriteFile("comms.txt", "status\r\n");
        QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        console.Action("mnuECom")->trigger();
        QVERIFY(m_launches->Opened.isEmpty());
        QCOMPARE(m_messages->Messages.size(), 1);
        QCOMPARE(m_messages->Messages.first().Icon, QMessageBox::Critical);
        // The path is looked for with the platform's own separators, the form in which the message
        // shows it.
        QVERIFY2(m_messages->Messages.first().Text.contains(QDir::toNativeSeparators(UserSettingsFolder())),
                 qPrintable(m_messages->Messages.first().Text));
    }

    // With nothing to take a launch (no mail program, no editor, no browser), the console says
    // so, with what the user can do instead.
    void saysSoWhenNothingTakesALaunch_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("said"); // what the message holds
        QTest::newRow("Bug Report") << "mnuRep"
                                    << QStringList{"No mail program", MaintainerMailAddress(), "\"Found A Bug!\""};
        QTest::newRow("Suggestions/Comments")
            << "mnuSugg"
            << QStringList{"No mail program", MaintainerMailAddress(), "\"Suggestion or Comment About Kestrow\""};
        QTest::newRow("Edit Auto-Command File")
            << "mnuECom" << QStringList{"No program could be found to open", "comms.txt"};
        QTest::newRow("Marbrel") << "mnuWeb" << QStringList{"could not be started", "marbrel"};
        QTest::newRow("the home page") << "Label6" << QStringList{"No web browser", HomePageAddress()};
    }
    void saysSoWhenNothingTakesALaunch()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, said);
        ConsoleWindow console;
        // The file exists so that the "mnuECom" row gets as far as the launch. Without it the
        // message would be about a missing command file, not a missing program.
        console.Folder.WriteFile("comms.txt", "status\r\n");
        m_launches->NothingTakesThem = true;
        // Label6 is no menu entry but a label in the About window, so that row has to open the
        // window and click on it.
        if (entry == "Label6") {
            console.Action("mnuAK")->trigger();
            QTest::mouseClick(About(console)->findChild<QLabel *>("Label6"), Qt::LeftButton);
        } else {
            console.Action(entry.toLatin1())->trigger();
        }
        QCOMPARE(m_messages->Messages.size(), 1);
        // Only the telling parts are looked for, so the rest of the wording can change without
        // failing the test.
        for (const QString &part : said)
            QVERIFY2(m_messages->Messages.first().Text.contains(part), qPrintable(m_messages->Messages.first().Text));
    }

    // No comms.txt anywhere and a program folder that cannot be written: nothing is made (an empty
    // file in the user's folder would hide a list installed later), and the console says where one
    // can be made.
    void makesNoEmptyCommandFile()
    {
        const UserConfigFolder user;
        ConsoleWindow console;
        // A read-only folder stops files from being made in it but does not by itself stop writes
        // to one already there, so the settings file is protected separately.
        QFile::setPermissions(console.Folder.SettingsFile(), QFile::ReadOwner);
        // Declared after the console, so it is destroyed first, while the console and its folder
        // still exist.
        const ReadOnlyFolder readOnly(console.Folder.Path());
        if (!readOnly.Active())
            QSKIP(qPrintable("no read-only folder to be had: " + readOnly.WhyNot()));
        console.Action("mnuECom")->trigger();
        QVERIFY(m_launches->Opened.isEmpty());
        // The message alone would not show that nothing was made, so the user's folder is checked
        // on disk too.
        QVERIFY(!QFileInfo::exists(user.Kestrow() + "/comms.txt"));
        QCOMPARE(m_messages->Messages.size(), 1);
        QVERIFY2(m_messages->Messages.first().Text.contains("there is no command file"),
                 qPrintable(m_messages->Messages.first().Text));
        QVERIFY(m_messages->Messages.first().Text.contains(QDir::toNativeSeparators(user.Kestrow() + "/comms.txt")));
    }

    // Where the desktop's opener starts and then finds nothing to open with ("xdg-open: no
    // method available"), the user is told as when there is no opener at all.
    void saysSoWhenTheDesktopOpensNothing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("said");
        QTest::newRow("Edit Auto-Command File") << "mnuECom"
                                                << "No program could be found to open ";
        QTest::newRow("Bug Report") << "mnuRep"
                                    << "No mail program could be opened.";
    }
    void saysSoWhenTheDesktopOpensNothing()
    {
        QFETCH(QString, entry);
        QFETCH(QString, said);
        // This opener starts properly, complains on its error output and ends with code 3, so the
        // failure can be known only after the launch has succeeded.
        StandInOpener opener("echo 'xdg-open: no method available' >&2\nexit 3\n");
        if (!opener.WhyNot().isEmpty())
            QSKIP(qPrintable(opener.WhyNot()));
        // From here on m_launches is null, so this test judges by the messages and the script's
        // .asked file alone.
        m_launches.reset();
        SetUrlOpener(nullptr); // the real opener this time
        ConsoleWindow console;
        console.Folder.WriteFile("comms.txt", "status\r\n");
        console.Action(entry.toLatin1())->trigger();
        // The script ends some time after trigger() has returned, so the message is waited for
        // while events are handled.
        QTRY_COMPARE(m_messages->Messages.size(), 1);
        QCOMPARE(m_messages->Messages.first().Icon, QMessageBox::Information);
        QVERIFY2(m_messages->Messages.first().Text.startsWith(said), qPrintable(m_messages->Messages.first().Text));
        // Shows that the script was really run. Otherwise the same message could have come from
        // finding no opener at all.
        QVERIFY(!opener.Asked().isEmpty());
    }

    // An opener that stays open while its editor does holds the console up in nothing, and says
    // nothing when it ends well.
    void anOpenerThatStaysOpenHoldsNothingUp()
    {
        // The body looks for the release file every 0.05 seconds and leaves a .ended file once it
        // has seen it, so the test decides when the opener ends and can tell that it did.
        StandInOpener opener("while [ ! -e \"$0.release\" ]; do sleep 0.05; done\necho ended >\"$0.ended\"\n");
        if (!opener.WhyNot().isEmpty())
            QSKIP(qPrintable(opener.WhyNot()));
        m_launches.reset();
        SetUrlOpener(nullptr);
        ConsoleWindow console;
        const QString file = console.Folder.WriteFile("comms.txt", "status\r\n");
        console.Action("mnuECom")->trigger(); // returns while the stand-in still runs
        // Polled because another process writes the file. The opener is expected to get a plain
        // path, not a file URL, followed by the newline from echo.
        QTRY_COMPARE(opener.Asked(), QFile::encodeName(file) + "\n");
        // The script has been asked but not released, so this is the moment to check that a
        // running opener causes no message.
        QVERIFY(m_messages->Messages.isEmpty());
        opener.Release();
        QTRY_VERIFY(QFile::exists(opener.Program() + ".ended"));
        // A message that must not come cannot be waited for, so the test lets events run for a
        // fixed 300 ms before it looks again.
        QTest::qWait(300); // its end handled
        QVERIFY(m_messages->Messages.isEmpty());
    }

    // Started where a page written with an empty folder box goes: beside the programs in a portable
    // copy that can be written, else the user's documents folder; never the drive's root, nor an
    // installed program folder.
    void startsMarbrelWhereItsPageGoes_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::newRow("portable") << "portable" << true;
        QTest::newRow("installed") << "installed" << false;
        QTest::newRow("portable, read-only") << "read-only" << false;
    }
    void startsMarbrelWhereItsPageGoes()
    {
        QFETCH(QString, layout);
        QFETCH(bool, inProgramFolder);
        ConsoleWindow console;
        if (layout == "installed")
            console.Folder.MakeInstalled();
        // Only one row needs the folder read-only, yet the object has to last to the end of the
        // test. An optional outside the if gives it that lifetime.
        std::optional<ReadOnlyFolder> readOnly;
        if (layout == "read-only") {
            readOnly.emplace(console.Folder.Path());
            if (!readOnly->WhyNot().isEmpty())
                QSKIP(qPrintable(readOnly->WhyNot()));
        }
        console.Action("mnuWeb")->trigger();
        console.Action("mnuWeb")->trigger(); // twice is two starts: the console does not look
        // The pair is the program's path and the folder it starts in. The "portable" row expects
        // the console's folder. The two others expect the documents folder if it is an existing
        // directory, and the home folder if not.
        const std::pair<QString, QString> start{QDir(console.Folder.Path()).filePath("marbrel" KESTROW_EXE_SUFFIX),
                                                inProgramFolder                            ? console.Folder.Path()
                                                : QFileInfo(UserDocumentsFolder()).isDir() ? UserDocumentsFolder()
                                                                                           : QDir::homePath()};
        QCOMPARE(m_launches->Started, (QList<std::pair<QString, QString>>{start, start}));
        QVERIFY(m_launches->Opened.isEmpty());
    }

    // Uses a real script in place of the program: it reports the folder it runs in, which shows
    // both that it was started and where. The second half removes it to see what a failed start
    // says.
    void marbrelRunsDetachedInItsFolder()
    {
        if (!WhyNoScriptAsProgram().isEmpty())
            QSKIP(qPrintable(WhyNoScriptAsProgram()));
        m_launches.reset();
        SetProgramStarter(nullptr); // the real start this time
        ConsoleWindow console;
        const QString report = QDir(console.Folder.Path()).filePath("started-in");
        // pwd is appended with >>, so a second start would leave a second line and be noticed,
        // where > would hide it. The path is quoted for the shell in case it holds spaces.
        const QString program = console.Folder.WriteFile("marbrel", "#!/bin/sh\npwd >> \"" + report.toUtf8() + "\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        console.Action("mnuWeb")->trigger();
        // Opens the report anew at each call, so QTRY_COMPARE sees it as soon as the script has
        // written it. Until the file exists the result is empty.
        const auto startedIn = [&report] {
            QFile started(report);
            return started.open(QIODevice::ReadOnly) ? started.readAll() : QByteArray();
        };
        QTRY_COMPARE(startedIn(), QFile::encodeName(console.Folder.Path()) + "\n");

        QFile::remove(program);
        console.Action("mnuWeb")->trigger(); // missing: the console says so and where it looked
        // Checked without waiting: a start that fails because the program is missing has to be
        // reported before trigger() returns.
        QCOMPARE(m_messages->Messages.size(), 1);
        QCOMPARE(m_messages->Messages.first().Icon, QMessageBox::Critical);
        QVERIFY2(m_messages->Messages.first().Text.contains(QDir::toNativeSeparators(program)),
                 qPrintable(m_messages->Messages.first().Text));
    }

    void aboutWindowAsDesigned()
    {
        ConsoleWindow console;
        // The console has to be on screen first, as the About window's position is compared with
        // it below.
        QVERIFY(console.ShowActive());
        console.Action("mnuAK")->trigger();
        frmAbout *about = About(console);
        QVERIFY(about);
        QVERIFY(about->isVisible());
        QVERIFY(about->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(about->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(about->size(), QSize(413, 148));
        // Centres of a QRect are whole pixels: a window 148 high has its centre 73 rows below its
        // top, not 73.5. One pixel of difference, across or down, is therefore allowed.
        QVERIFY((about->geometry().center() - console.Window().geometry().center()).manhattanLength() <= 1);
        QCOMPARE(about->palette().color(QPalette::Window), QColor(0, 0, 0));
        QCOMPARE(about->font().family(), QStringLiteral("Comic Sans MS"));
        QCOMPARE(about->font().pointSizeF(), 12.0);

        // Each row holds a label's object name, its text, its colour and its size in points.
        const QList<std::tuple<QString, QString, QColor, qreal>> labels = {
            {"Label5", "X-Close-X", QColor(255, 0, 0), 11.25},
            {"Label2", "Kestrow", QColor(255, 0, 0), 21.75},
            {"lblVer", "0.0.1", QColor(255, 0, 0), 12},
            {"Label4", "Counter-Strike Remote Console Control", QColor(255, 0, 0), 11.25},
            {"Label6", HomePageAddress(), QColor(0, 0, 255), 11.25},
        };
        for (const auto &[name, text, colour, points] : labels) {
            auto *label = about->findChild<QLabel *>(name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->text(), text);
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
            QCOMPARE(label->font().pointSizeF(), points);
            // Plain text keeps a label from reading its text as markup, which Qt's automatic
            // format may do.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(about->findChild<QLabel *>("Label5")->font().bold());
        QVERIFY(about->findChild<QLabel *>("Label4")->font().italic());
        // The credit line names the licence, whole within the label.
        const QLabel *credit = about->findChild<QLabel *>("Label1");
        QCOMPARE(credit->palette().color(QPalette::WindowText), QColor(224, 224, 224));
        QCOMPARE(credit->text(), LicenceInShort());
        // Text wider than the label would be cut off, so its width in the label's own font is
        // measured. The failure message gives both widths.
        QVERIFY2(credit->fontMetrics().horizontalAdvance(credit->text()) <= credit->width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px")
                                .arg(credit->fontMetrics().horizontalAdvance(credit->text()))
                                .arg(credit->width())));
    }

    void aboutWindowIsOneWindowAndClosesByItsLabelOrEsc()
    {
        ConsoleWindow console;
        console.Action("mnuAK")->trigger();
        // A QPointer turns null when its window is deleted, which is how the test tells closing
        // with deletion from mere hiding.
        QPointer<frmAbout> about = About(console);
        console.Action("mnuAK")->trigger();
        QCOMPARE(About(console), about.data());
        // findChild returns one match even if there are several, so the children are counted to
        // rule out a second window.
        QCOMPARE(console.Window().findChildren<frmAbout *>().size(), 1);

        QTest::mouseClick(about->findChild<QLabel *>("Label6"), Qt::LeftButton);
        QCOMPARE(m_launches->Opened, QList<QUrl>{QUrl(HomePageAddress())});
        // Following the home page link must leave the window open: only Label5 and Esc close it.
        QVERIFY(about);

        QTest::mouseClick(about->findChild<QLabel *>("Label5"), Qt::LeftButton);
        // The deletion may wait for the event loop, so the pointer is polled, not checked once.
        QTRY_VERIFY(!about);
        console.Action("mnuAK")->trigger(); // shown anew: a new window that sets its version again
        QVERIFY(About(console));
        QCOMPARE(About(console)->findChild<QLabel *>("lblVer")->text(), QStringLiteral("0.0.1"));

        // It has no frame and so no close box: Esc closes it too.
        about = About(console);
        about->activateWindow();
        // A Qt shortcut acts only in an active window, so the key is sent after the wait,
        // whichever way the window handles it.
        QVERIFY(QTest::qWaitForWindowActive(about));
        QTest::keyClick(about, Qt::Key_Escape);
        QTRY_VERIFY(!about);
    }

    // Every separator line shows, the first and the last of each menu too, in the style the
    // programs use: each holds a pixel of another colour than the menu's background.
    void everySeparatorLineShows()
    {
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        for (QMenu *menu : console.Window().menuBar()->findChildren<QMenu *>()) {
            // popup() returns at once, unlike exec(), so the test can go on to photograph the open
            // menu.
            menu->popup(console.Window().mapToGlobal(QPoint(20, 20)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            const QImage shot = menu->grab().toImage();
            // The sample comes from the second entry because each menu starts with a separator. It
            // is taken in the middle column, five pixels above the entry's centre.
            const QRgb background =
                shot.pixel(shot.width() / 2, menu->actionGeometry(menu->actions().at(1)).center().y() - 5);
            for (QAction *entry : menu->actions()) {
                if (!entry->isSeparator())
                    continue;
                // Inside the menu's border, which is drawn over the entries' edges.
                const int frame = qMax(1, menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu));
                const QRect line = menu->actionGeometry(entry) & shot.rect().adjusted(frame, frame, -frame, -frame);
                bool drawn = false;
                // Goes down the middle column of the separator and stops at the first pixel that
                // differs. If nothing of the separator lies inside the border, the loop does not
                // run and the check below fails.
                for (int y = line.top(); y <= line.bottom() && !drawn; ++y)
                    drawn = shot.pixel(line.center().x(), y) != background;
                QVERIFY2(drawn, qPrintable(menu->objectName() + " " + entry->objectName()));
            }
            menu->hide();
        }
    }

    // Opens the About and the options window first, so that Exit has more than the main window to
    // close.
    void exitClosesEveryWindow()
    {
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        console.Action("mnuAK")->trigger();
        console.Action("mnuInter")->trigger();
        QPointer<QWidget> about = About(console);
        QPointer<QWidget> options = console.Window().findChild<frmOpt *>("frmOpt");
        QVERIFY(about && options);
        console.Action("mnuExit")->trigger();
        QVERIFY(!console.Window().isVisible());
        // The main window must be gone from view when trigger() returns, while the other two may
        // be deleted a little later by the event loop.
        QTRY_VERIFY(!about && !options);
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
    // Null after a test has switched to a real launch, until init() makes the next one.
    std::unique_ptr<LaunchRecorder> m_launches;
};

// Supplies main() with an application object and runs the class. The .moc file has to be included
// here because a class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestMenus)
#include "test_menus.moc"
