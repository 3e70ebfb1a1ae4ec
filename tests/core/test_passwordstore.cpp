#include "fixtures.h"
#include "serverkeeper.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(PasswordStore::Answer)

namespace {

// Which keyring this run has: "private" (a D-Bus session and GNOME Keyring of its own, or Wine's
// Credential Manager in the test's prefix) or "none" (no session bus to ask).
QString KeyringOfThisRun()
{
    return qEnvironmentVariable("KESTROW_KEYRING");
}

// Why this run cannot run a case that needs the keyring of that kind, if it cannot.
std::optional<QString> WhyNotRun(const QString &kind)
{
    if (KeyringOfThisRun() == kind)
        return std::nullopt;
    const QString why = qEnvironmentVariable("KESTROW_NO_KEYRING");
    if (!why.isEmpty())
        return why;
    return QStringLiteral("runs where the keyring is %1; this run's is %2")
        .arg(kind, KeyringOfThisRun().isEmpty() ? QStringLiteral("not set up") : KeyringOfThisRun());
}

PasswordStore::Answer Ask(PasswordStore &store, const std::function<void()> &call)
{
    QSignalSpy answered(&store, &PasswordStore::Answered);
    call();
    if (!answered.wait(10000))
        return {PasswordStore::Operation::Read, {}, PasswordStore::Outcome::Failed, {}, "no answer in 10 s"};
    return answered.first().first().value<PasswordStore::Answer>();
}

QString Remembered(PasswordStore &store, const QString &id)
{
    const PasswordStore::Answer answer = Ask(store, [&] { store.Read(id); });
    return answer.Result == PasswordStore::Outcome::Done ? answer.Password : "(" + answer.Why + ")";
}

// Every byte of every file below the folder, to look for a password in.
QByteArray AllFiles(const QString &folder)
{
    QByteArray all;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        all += FileBytes(files.next());
    return all;
}

} // namespace

class TestPasswordStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<PasswordStore::Answer>(); }

    void keepsReadsAndRemoves_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "secret";
        QTest::newRow("blanks, quotes, a backslash") << " pass \"word\" \\ ";
        QTest::newRow("beyond ASCII") << QString::fromUtf8("пароль ÿ 🎮");
        QTest::newRow("long") << QString(1000, 'x');
    }
    void keepsReadsAndRemoves()
    {
        if (const auto why = WhyNotRun("private"))
            QSKIP(qPrintable(*why));
        QFETCH(QString, password);
        PasswordStore store;
        const QString id = NewServerId();
        QCOMPARE(Ask(store, [&] { store.Read(id); }).Result, PasswordStore::Outcome::NotFound);
        QCOMPARE(Ask(store, [&] { store.Write(id, password); }).Result, PasswordStore::Outcome::Done);
        QCOMPARE(Remembered(store, id), password);
        QCOMPARE(Ask(store, [&] { store.Remove(id); }).Result, PasswordStore::Outcome::Done);
        QCOMPARE(Ask(store, [&] { store.Read(id); }).Result, PasswordStore::Outcome::NotFound);
    }

    // Ticked, a server's password goes to the keyring once the server has taken it, and never to
    // a file; a rename keeps it, unticking and deleting remove it.
    void remembersOnlyWhatTheServerTook()
    {
        if (const auto why = WhyNotRun("private"))
            QSKIP(qPrintable(*why));
        QTemporaryDir dir;
        const QString path = dir.filePath("kestrow/servers.ini");
        ServerKeeper keeper([&] { return path; }, nullptr);
        QSignalSpy notes(&keeper, &ServerKeeper::Note);
        const QString id = keeper.Save("Public", "127.0.0.1", "27015").Id;
        QVERIFY(!id.isEmpty());

        QCOMPARE(keeper.SetRememberPassword(id, true), std::nullopt);
        QTRY_VERIFY(FindSavedServer(keeper.Servers().Servers, id)->RememberPassword);
        QTRY_COMPARE(notes.last().at(1).toString(),
                     QString("The password goes to the keyring once the server has taken it."));

        keeper.Connecting("127.0.0.1", "27015");
        PasswordStore &store = keeper.Passwords();
        QCOMPARE(Ask(store, [&] { store.Read(id); }).Result, PasswordStore::Outcome::NotFound); // typed, not taken

        keeper.PasswordTaken("hunter2");
        QTRY_COMPARE(notes.last().at(1).toString(), QString("The password is in the keyring."));
        QCOMPARE(Remembered(store, id), QString("hunter2"));
        QVERIFY(!AllFiles(dir.path()).contains("hunter2"));

        QCOMPARE(keeper.Rename(id, "Renamed"), std::nullopt);
        QCOMPARE(Remembered(store, id), QString("hunter2"));

        // Another server taking a password leaves this one's alone.
        const QString other = keeper.Save("Other", "127.0.0.1", "27016").Id;
        keeper.Connecting("127.0.0.1", "27016");
        keeper.PasswordTaken("other password");
        QTest::qWait(200);
        QCOMPARE(Ask(store, [&] { store.Read(other); }).Result, PasswordStore::Outcome::NotFound);

        QCOMPARE(keeper.SetRememberPassword(id, false), std::nullopt);
        QTRY_COMPARE(Ask(store, [&] { store.Read(id); }).Result, PasswordStore::Outcome::NotFound);

        // Ticked while connected to a server that took it already: kept at once.
        keeper.Connecting("127.0.0.1", "27015");
        keeper.PasswordTaken("hunter3");
        QCOMPARE(keeper.SetRememberPassword(id, true), std::nullopt);
        QTRY_COMPARE(Remembered(store, id), QString("hunter3"));
        QCOMPARE(keeper.Delete(id), std::nullopt);
        QTRY_COMPARE(Ask(store, [&] { store.Read(id); }).Result, PasswordStore::Outcome::NotFound);
        QVERIFY(!AllFiles(dir.path()).contains("hunter"));
    }

    // Where no keyring answers, the tick is not kept, the reason is said beside it, and nothing
    // is stored anywhere.
    void noKeyringStoresNothing()
    {
        if (const auto why = WhyNotRun("none"))
            QSKIP(qPrintable(*why));
        QTemporaryDir dir;
        const QString path = dir.filePath("servers.ini");
        ServerKeeper keeper([&] { return path; }, nullptr);
        QSignalSpy notes(&keeper, &ServerKeeper::Note);
        const QString id = keeper.Save("Public", "127.0.0.1", "27015").Id;
        QCOMPARE(keeper.SetRememberPassword(id, true), std::nullopt);
        QTRY_VERIFY(notes.size() >= 2);
        QVERIFY2(notes.last().at(1).toString().contains("no keyring"), qPrintable(notes.last().at(1).toString()));
        QVERIFY(!FindSavedServer(keeper.Servers().Servers, id)->RememberPassword);
        keeper.Connecting("127.0.0.1", "27015");
        keeper.PasswordTaken("hunter2");
        QTest::qWait(100);
        QVERIFY(!AllFiles(dir.path()).contains("hunter2"));
    }
};

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "test_passwordstore.moc"
