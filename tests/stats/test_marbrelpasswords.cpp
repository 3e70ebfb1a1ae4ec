/*
 * Drives the statistics window against a local practice server and checks what ends up in the
 * keyring. Each data row saves a server, asks for its password to be remembered and starts the
 * polls, once with the right password and once with a wrong one. The id read from servers.ini then
 * leads a fresh PasswordStore to the entry, and the window's folder is searched for the password
 * in plain text.
 */
#include "frmservers.h"
#include "passwordstore.h"
#include "practiceserver.h"
#include "savedservers.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>

Q_DECLARE_METATYPE(PasswordStore::Answer)

namespace {

const QString Password = QStringLiteral("marbrel-polls-pw");

// Joins the bytes of the files below the folder, hidden ones and subfolders included, so that one
// search covers them.
QByteArray AllFiles(const QString &folder)
{
    QByteArray all;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        all += FileBytes(files.next());
    return all;
}

// What the keyring holds for the server: its password, or in brackets why there is none.
QString InKeyring(const QString &id)
{
    PasswordStore store;
    // The spy must listen before Read is called, and wait() counts just an answer that comes while
    // it runs the event loop.
    QSignalSpy answered(&store, &PasswordStore::Answered);
    store.Read(id);
    if (!answered.wait(10000))
        return QStringLiteral("(no answer in 10 s)");
    const auto answer = answered.first().first().value<PasswordStore::Answer>();
    if (answer.Result == PasswordStore::Outcome::NotFound)
        return QStringLiteral("(not found)");
    // The brackets keep a failure text from comparing equal to the expected password.
    return answer.Result == PasswordStore::Outcome::Done ? answer.Password : "(" + answer.Why + ")";
}

} // namespace

// Marbrel's polls log in as the console does: a saved server whose password is to be remembered
// keeps the one the server took, and only that one.
class TestMarbrelPasswords : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can record the signal's argument only when its type is registered.
    void initTestCase() { qRegisterMetaType<PasswordStore::Answer>(); }

    void keepsThePasswordThePollsGotTaken_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("the server's password") << Password;
        QTest::newRow("a wrong one") << QStringLiteral("not-the-password");
    }
    void keepsThePasswordThePollsGotTaken()
    {
        if (qEnvironmentVariable("KESTROW_KEYRING") != "private")
            QSKIP(qPrintable(qEnvironmentVariable("KESTROW_NO_KEYRING",
                                                  "needs a keyring of the test's own (tests/support/with-keyring)")));
        QFETCH(QString, typed);
        PracticeServer server({0, Password.toLatin1(), 3, false});
        QVERIFY(server.Start());
        StatsWindow stats;
        QVERIFY(stats.ShowActive());
        stats.Fill("127.0.0.1", server.Port(), "1", typed);

        QTest::mouseClick(stats.Button("cmdServers"), Qt::LeftButton);
        auto *servers = stats.window.findChild<frmServers *>("frmServers");
        QVERIFY(servers);
        servers->findChild<QLineEdit *>("txtName")->setText("Polled");
        servers->findChild<QPushButton *>("cmdSave")->click();
        QCOMPARE(servers->findChild<QListWidget *>("lstServers")->count(), 1);
        servers->findChild<QCheckBox *>("chkRemember")->click();
        auto *note = servers->findChild<QLabel *>("lblKeyring");
        QTRY_COMPARE(note->text(), QString("The password goes to the keyring once the server has taken it."));

        QTest::mouseClick(stats.Button("cmdStart"), Qt::LeftButton);
        const SavedServerList saved = ReadSavedServers(stats.dir.filePath("servers.ini"));
        QCOMPARE(saved.Servers.size(), 1);
        if (typed == Password) {
            QTRY_VERIFY(QFileInfo::exists(stats.page)); // a poll answered
            // Waiting for the note puts the keyring read below after the write has been reported.
            QTRY_COMPARE(note->text(), QString("The password is in the keyring."));
            QCOMPARE(InKeyring(saved.Servers.first().Id), Password);
        } else {
            // The refusal has to arrive first: before it, an empty keyring would prove nothing.
            QTRY_VERIFY2(stats.Status().contains("refus"), qPrintable(stats.Status()));
            QCOMPARE(InKeyring(saved.Servers.first().Id), QString("(not found)"));
            QCOMPARE(note->text(), QString("The password goes to the keyring once the server has taken it."));
        }
        QTest::mouseClick(stats.Button("cmdStop"), Qt::LeftButton);
        // Checked for both rows, so a refused password may not be left on disk either.
        QVERIFY(!AllFiles(stats.dir.path()).contains(typed.toLatin1()));
    }
};

QTEST_MAIN(TestMarbrelPasswords)
#include "test_marbrelpasswords.moc"
