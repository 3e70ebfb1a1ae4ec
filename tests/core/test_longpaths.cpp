// Files below folders whose path is longer than Windows's classic limit of 260 characters: the
// settings and the page are made, rewritten in place and replaced there as anywhere else. (On
// Windows the file code gives such paths to the system in its \\?\ form.)
#include "filesave.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLongPaths : public QObject
{
    Q_OBJECT

private slots:
    void filesPastTheClassicLimitAreMadeAndReplaced_data()
    {
        QTest::addColumn<bool>("relative"); // given from the current folder, not whole
        QTest::newRow("absolute path") << false;
        QTest::newRow("relative path") << true;
    }
    void filesPastTheClassicLimitAreMadeAndReplaced()
    {
        QFETCH(bool, relative);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Six folders of 50 characters: every path below them is past 300 characters.
        QString deep = dir.path();
        for (int level = 0; level < 6; ++level)
            deep += QLatin1Char('/') + QString(50, QLatin1Char('a' + level));
        QCOMPARE(MakeFolder(deep), std::nullopt);
        QVERIFY(QDir(deep).exists());
        const QString file = deep + QStringLiteral("/rcon.ini");
        QVERIFY(file.size() > 300);

        const QString previous = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
        QString given = file;
        if (relative) {
            QVERIFY(QDir::setCurrent(dir.path()));
            given = QDir(dir.path()).relativeFilePath(file);
        }

        // Made, then replaced by a write of another key, then rewritten whole.
        QCOMPARE(WriteSettings({{"MAIN", "LastIP", "10.0.0.1"}}, given), std::nullopt);
        QCOMPARE(WriteSettings({{"MAIN", "LastPort", "27015"}}, given), std::nullopt);
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastIP"), given), QStringLiteral("10.0.0.1"));
        QCOMPARE(ReadSetting(QStringLiteral("MAIN"), QStringLiteral("LastPort"), given), QStringLiteral("27015"));
        QCOMPARE(SaveWholeFile(given, "<html></html>\r\n", InPlace::Rewrite), std::nullopt);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("<html></html>\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestLongPaths)
#include "test_longpaths.moc"
