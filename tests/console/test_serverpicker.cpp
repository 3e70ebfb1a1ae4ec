/*
 * Drives the server list through its widgets: servers are saved, renamed, picked and deleted in
 * the servers window, and the results are read back from the console's boxes, the File menu and
 * the files on disk. Each test builds its own ConsoleWindow, and controls found by In() or
 * findChild() are looked up by object name, so a renamed widget shows up at run time, not when
 * compiling. A MessageRecorder made before each test collects messages, so a test can tell an
 * expected refusal from a surprise.
 */
#include "consoletest.h"
#include "fixtures.h"
#include "frmservers.h"
#include "practiceserver.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

// Serves both as the practice server's password and as the text searched for on disk, so it must
// be too unusual to turn up in a file by chance.
const QByteArray Password = "kestrow-remembered-pw";

// Joins the contents of the files at any depth into one array, so that a single contains() answers
// for the whole folder. File names are not part of it.
QByteArray AllFiles(const QString &folder)
{
    QByteArray all;
    // Without QDir::Hidden the iterator would pass over hidden files, and a password written to
    // one would go unnoticed.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        all += FileBytes(files.next());
    return all;
}

// The window is looked up only after the action has run. It is a descendant of the console window,
// which owns it, so callers must not delete it.
frmServers *OpenServers(ConsoleWindow &console)
{
    console.Action("mnuServers")->trigger();
    return console.Window().findChild<frmServers *>("frmServers");
}

// Gives null when no descendant has both this name and this type.
template <typename Control> Control *In(QWidget *window, const char *name)
{
    return window->findChild<Control *>(QLatin1String(name));
}

// The File menu as it opens: the servers used last at its top.
QList<QAction *> RecentEntries(ConsoleWindow &console)
{
    // Emitting aboutToShow by name runs what is connected to it without opening a popup, which
    // would need closing again.
    auto *file = console.Window().findChild<QMenu *>("mnuFile");
    QMetaObject::invokeMethod(file, "aboutToShow");
    QList<QAction *> recent;
    for (QAction *entry : file->actions())
        if (entry->objectName().startsWith("mnuRecent"))
            recent.append(entry);
    return recent;
}

} // namespace

class TestServerPicker : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_messages = std::make_unique<MessageRecorder>(); }
    // Drops the old recorder before init() makes the next; the assignment there alone would build
    // the new one while the old still lived.
    void cleanup() { m_messages.reset(); }

    // Saved with its password once the server has taken it; after a restart the server is picked
    // from the File menu and connected to without typing; the password is in no file.
    void savesPicksAndConnectsWithoutTyping()
    {
        // Any other value, or none, skips the test, so it does not write to a keyring that belongs
        // to the user.
        if (qEnvironmentVariable("KESTROW_KEYRING") != "private")
            QSKIP(qPrintable(qEnvironmentVariable("KESTROW_NO_KEYRING",
                                                  "needs a keyring of the test's own (tests/support/with-keyring)")));
        PracticeServer server(PracticeServerOptions{0, Password, 3, false});
        QVERIFY(server.Start());
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        console.ConnectTo(server.Port(), QString::fromLatin1(Password));
        QTRY_VERIFY(console.Log().contains("challenge rcon"));

        frmServers *servers = OpenServers(console);
        QVERIFY(servers);
        In<QLineEdit>(servers, "txtName")->setText("Practice");
        In<QPushButton>(servers, "cmdSave")->click();
        QCOMPARE(In<QListWidget>(servers, "lstServers")->count(), 1);
        // Picking is for while no server is connected.
        In<QPushButton>(servers, "cmdUse")->click();
        // This refusal is the one message the whole test expects; the count is checked again at
        // the end.
        QCOMPARE(m_messages->Messages.size(), 1);
        QVERIFY(m_messages->Messages.first().Text.startsWith("Disconnect first"));

        // Ticking the box stores nothing yet. The note moves on only after the command below has
        // been sent and the server has accepted the password with it.
        In<QCheckBox>(servers, "chkRemember")->click();
        auto *note = In<QLabel>(servers, "lblKeyring");
        QTRY_COMPARE(note->text(), QString("The password goes to the keyring once the server has taken it."));
        console.txtSend()->setText("echo hello");
        console.cmdSend()->click();
        QTRY_COMPARE(note->text(), QString("The password is in the keyring."));

        console.Restart();
        QVERIFY(console.ShowActive());
        QVERIFY(console.txtPassword()->text().isEmpty());
        // Emptied by hand so that the address and port compared below can only have come from the
        // menu entry.
        console.txtIP()->clear();
        console.txtPort()->clear();
        const QList<QAction *> recent = RecentEntries(console);
        QCOMPARE(recent.size(), 1);
        // The ampersand makes the digit the entry's keyboard shortcut.
        QCOMPARE(recent.first()->text(), QString("&1 Practice"));
        recent.first()->trigger();
        QCOMPARE(console.txtIP()->text(), QString("127.0.0.1"));
        QCOMPARE(console.txtPort()->text(), QString::number(server.Port()));
        // Address and port are there as soon as the entry is triggered, but the password may come
        // later from the keyring, hence the wait.
        QTRY_COMPARE(console.txtPassword()->text(), QString::fromLatin1(Password));

        console.cmdConnect()->click();
        QTRY_VERIFY(console.Log().contains("challenge rcon"));
        console.txtSend()->setText("echo again");
        console.cmdSend()->click();
        // An accepted command proves that the password filled in was the right one, which the
        // challenge in the log does not. On failure the log is printed.
        QTRY_VERIFY2(server.AcceptedCommands().contains("echo again"), qPrintable(console.Log()));
        QVERIFY(m_messages->Messages.size() == 1);

        // The protocol found is kept as the next Connect's first guess, the password nowhere.
        const QByteArray files = AllFiles(console.Folder.Path());
        // Finding this line also shows that the search reached the saved settings, so the missing
        // password below means something.
        QVERIFY(files.contains("Protocol=udp"));
        QVERIFY(!files.contains(Password));
    }

    // Deleting a server removes it from the list and the menu; renaming keeps its place.
    void renamesAndDeletes()
    {
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        frmServers *servers = OpenServers(console);
        for (const auto &[name, port] : {std::pair{"One", "27015"}, std::pair{"Two", "27016"}}) {
            // The boxes end up holding Two's port and a password, so the checks after cmdUse can
            // tell whether picking the first server replaced them.
            console.Fill("127.0.0.1", port, "x");
            In<QLineEdit>(servers, "txtName")->setText(name);
            In<QPushButton>(servers, "cmdSave")->click();
        }
        auto *list = In<QListWidget>(servers, "lstServers");
        QCOMPARE(list->count(), 2);
        list->setCurrentRow(0);
        In<QLineEdit>(servers, "txtName")->setText("First & best");
        In<QPushButton>(servers, "cmdRename")->click();
        QVERIFY(list->item(0)->text().startsWith("First & best"));
        In<QPushButton>(servers, "cmdUse")->click();
        QCOMPARE(console.txtPort()->text(), QString("27015"));
        QVERIFY(console.txtPassword()->text().isEmpty()); // no other server's password stays
        // A single ampersand in menu text marks a shortcut, so the one in the name is doubled
        // here, while the list shows it as typed.
        QCOMPARE(RecentEntries(console).first()->text(), QString("&1 First && best"));

        list->setCurrentRow(0);
        In<QPushButton>(servers, "cmdDelete")->click();
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0)->text().startsWith("Two"));
        const QList<QAction *> recent = RecentEntries(console);
        QCOMPARE(recent.size(), 1); // saved from the boxes: used
        QCOMPARE(recent.first()->text(), QString("&1 Two"));
        // Renaming, picking and deleting all went through without a message.
        QVERIFY(m_messages->Messages.isEmpty());
    }

    // An address and port pasted into the address box go into both boxes; typed, a colon and
    // digits wait for the box to be left.
    void splitsAPastedAddress()
    {
        ConsoleWindow console;
        QVERIFY(console.ShowActive());
        console.txtIP()->setFocus();
        // Keys arrive one at a time. Splitting at once would take "2" for the port as soon as it
        // followed the colon.
        QTest::keyClicks(console.txtIP(), "10.0.0.1:2701");
        QCOMPARE(console.txtIP()->text(), QString("10.0.0.1:2701"));
        QVERIFY(console.txtPort()->text().isEmpty());
        console.txtIP()->clear();
        // insert() changes the text in one step, unlike the key clicks above.
        console.txtIP()->insert("cs.example.org:27020"); // as a paste inserts it
        QCOMPARE(console.txtIP()->text(), QString("cs.example.org"));
        QCOMPARE(console.txtPort()->text(), QString("27020"));
        QTest::keyClicks(console.txtIP(), ":27030");
        // Tab moves the focus away, which is when the typed port is split off and replaces 27020.
        QTest::keyClick(console.txtIP(), Qt::Key_Tab);
        QCOMPARE(console.txtIP()->text(), QString("cs.example.org"));
        QCOMPARE(console.txtPort()->text(), QString("27030"));
    }

private:
    std::unique_ptr<MessageRecorder> m_messages;
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestServerPicker)
#include "test_serverpicker.moc"
