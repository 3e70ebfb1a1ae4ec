#include "ansi.h"

#include <QtTest>

class TestAnsi : public QObject
{
    Q_OBJECT

private slots:
    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int byte = 0; byte < 256; ++byte)
            all.append(static_cast<char>(byte));
        const QString text = FromAnsi(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(ToAnsi(text), all);
    }

    void byteToCharacter_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("codePoint");
        QTest::newRow("ascii letter") << 0x41 << 0x41;
        QTest::newRow("nul") << 0x00 << 0x00;
        QTest::newRow("euro sign") << 0x80 << 0x20AC;
        QTest::newRow("unassigned 0x81 is its C1 control") << 0x81 << 0x81;
        QTest::newRow("unassigned 0x9D is its C1 control") << 0x9D << 0x9D;
        QTest::newRow("left double quote") << 0x93 << 0x201C;
        QTest::newRow("Y with diaeresis 0x9F") << 0x9F << 0x0178;
        QTest::newRow("no-break space") << 0xA0 << 0xA0;
        QTest::newRow("registered sign") << 0xAE << 0xAE;
        QTest::newRow("y with diaeresis 0xFF") << 0xFF << 0xFF;
    }
    void byteToCharacter()
    {
        QFETCH(int, byte);
        QFETCH(int, codePoint);
        const QString text = FromAnsi(QByteArray(1, static_cast<char>(byte)));
        QCOMPARE(text.size(), 1);
        QCOMPARE(int(text.at(0).unicode()), codePoint);
    }

    void charactersOutsideTheCodePageBecomeQuestionMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cyrillic") << QStringLiteral("a\u0416b") << QByteArray("a?b");
        QTest::newRow("C1 control that 1252 assigns") << QStringLiteral("\u0080") << QByteArray("?");
        QTest::newRow("emoji is one character") << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
        QTest::newRow("euro stays") << QStringLiteral("\u20AC5")
                                    << QByteArray("\x80"
                                                  "5");
    }
    void charactersOutsideTheCodePageBecomeQuestionMarks()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToAnsi(text), bytes);
    }

    // A server speaks UTF-8 once a line of what it sent reads as UTF-8; text in the code page, and
    // the halves of a character that a datagram's edge cut, are no sign of it.
    void toldWhetherAServerSpeaksUtf8_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("utf8");
        const QByteArray zluta = QStringLiteral("\u017Dlu\u0165\u00E1k").toUtf8(); // Žluťák
        QTest::newRow("ascii") << QByteArray("hostname: test\n") << false;
        QTest::newRow("a name in UTF-8") << "#1 \"" + zluta + "\" 1 0\n" << true;
        QTest::newRow("a name in the code page") << QByteArray("#1 \"Caf\xE9\" 1 0\n") << false;
        QTest::newRow("one UTF-8 line among code page ones") << "Caf\xE9\n" + zluta + "\nna\xEFve\n" << true;
        QTest::newRow("its only non-ASCII character cut at the end") << QByteArray("name \xC5") << false;
        QTest::newRow("the rest of a cut character at the start") << QByteArray("\xBD\x9Blu and more") << false;
        QTest::newRow("cut at the start, UTF-8 after it") << "\xA5 " + zluta << true;
        QTest::newRow("code page bytes that look cut at the end") << QByteArray("caf\xE9") << false;
    }
    void toldWhetherAServerSpeaksUtf8()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, utf8);
        QCOMPARE(HoldsUtf8(text), utf8);
    }
};

QTEST_GUILESS_MAIN(TestAnsi)
#include "test_ansi.moc"
