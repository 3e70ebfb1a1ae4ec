/*
 * Tests the command list from its file to the completed text in the command box. LoadCommandList
 * or AddCommandEntry fills a list, SortCommandList puts it in order, FindCommandMatch searches it
 * and CompleteText joins the match to the word that CurrentWord finds before the caret. The search
 * needs a sorted list, so the tests sort after the last entry is added. Fixed rows cover the
 * edges, and random lists check sorting and searching against simpler methods.
 */
#include "commandlist.h"
#include "consoletest.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

// Lets completesText_data hold whole lists in a column.
Q_DECLARE_METATYPE(CommandList)

namespace {

// Writes the bytes without text mode, so the line ends reach the loader as the row gives them. The
// QFile closes on return, which puts the contents in place before the caller opens the path.
QString WriteCommandFile(const QTemporaryDir &dir, const QByteArray &contents)
{
    const QString path = dir.filePath(QStringLiteral("comms.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(contents);
    return path;
}

// Makes distinct entries: a count of 3 with stem "c" gives c0, c1 and c2, each ended by CR LF.
QByteArray Lines(int count, const QByteArray &stem)
{
    QByteArray contents;
    for (int i = 0; i < count; ++i)
        contents += stem + QByteArray::number(i) + "\r\n";
    return contents;
}

// The lookup as a plain scan from the first entry with its early stop: what the binary search
// must agree with.
QString ScanForMatch(const QStringList &entries, const QString &word)
{
    // Relies on sorted entries. Once the word is smaller than an entry's beginning, no later entry
    // can begin with it: "n" passes kick and mp_timelimit and stops at status. An entry shorter
    // than the word is compared whole. An empty word equals each empty beginning, so the first
    // entry is returned.
    for (const QString &entry : entries) {
        const QString head = entry.left(word.size());
        if (head == word)
            return entry;
        if (word < head)
            return {};
    }
    return {};
}

QString RandomCommand(QRandomGenerator &random)
{
    // So few letters make shared beginnings and duplicates frequent, which is where a search goes
    // wrong most easily. Space and underscore are there because they sort before the letters.
    static const QString letters = QStringLiteral("abmpsv_ ");
    QString text;
    // The upper bound is excluded, so the length is 1 to 6.
    const int length = random.bounded(1, 7);
    for (int i = 0; i < length; ++i)
        text += letters.at(random.bounded(letters.size()));
    return text;
}

} // namespace

class TestCommandList : public QObject
{
    Q_OBJECT

private slots:
    // Rows of raw file bytes and the sorted entries they must give. In the row with the split line
    // end, the CR is at offset 32000 + 2 + 32000 + 2 + 1531 = 65535, the last byte of the first
    // 65536, and its LF opens the next piece.
    void loadsCommandFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("entries");

        // Seven lines give five entries: the comment and the empty line are dropped, "   kick"
        // loses its spaces and "Status" its capital.
        QTest::newRow("worked example")
            << QByteArray(
                   "# common server commands\r\nsv_gravity\r\nStatus\r\n   kick\r\nmp_timelimit\r\n\r\nsv_cheats\r\n")
            << QStringList{"kick", "mp_timelimit", "status", "sv_cheats", "sv_gravity"};
        QTest::newRow("lone CR ends a line") << QByteArray("status\rusers\r") << QStringList{"status", "users"};
        QTest::newRow("LF ends a line") << QByteArray("status\nusers\n") << QStringList{"status", "users"};
        QTest::newRow("last line without an end") << QByteArray("users\r\nstatus") << QStringList{"status", "users"};
        // Only spaces are trimmed at the ends, so the tab stays part of the entry while the space
        // behind it goes.
        QTest::newRow("tabs are kept") << QByteArray("\tkick \r\n") << QStringList{"\tkick"};
        QTest::newRow("spaces inside are kept")
            << QByteArray("  mp_timelimit 30  \r\n") << QStringList{"mp_timelimit 30"};
        QTest::newRow("a later # belongs to the entry") << QByteArray("kick #3\r\n") << QStringList{"kick #3"};
        QTest::newRow("comment after leading spaces")
            << QByteArray("   # not a command\r\nsay\r\n") << QStringList{"say"};
        QTest::newRow("duplicates stay") << QByteArray("Say\r\nsay\r\nSAY\r\n") << QStringList{"say", "say", "say"};
        // 0xC9 is É and 0x8A is Š in Windows-1252. Both must be decoded before lower-casing, which
        // then has to work beyond ASCII too.
        QTest::newRow("bytes of the code page")
            << QByteArray("\xC9T\xC9\r\n\x8Auro\r\n") << QStringList{QStringLiteral("été"), QStringLiteral("šuro")};
        // If the mark were kept, the first line would not begin with # and would become an entry.
        QTest::newRow("UTF-8 byte order mark skipped")
            << QByteArray("\xEF\xBB\xBF# comment\r\nstatus\r\n") << QStringList{"status"};
        QTest::newRow("only comments and empty lines") << QByteArray("# a\r\n\r\n   \r\n#b\r\n") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // The long line is dropped whole, not cut to length, and the reading goes on with the line
        // behind it.
        QTest::newRow("a line longer than the command box is skipped")
            << QByteArray("status\r\nusers\r\n") + QByteArray(LongestCommandLine + 1, 'x') + "\r\nkick\r\n"
            << QStringList{"kick", "status", "users"};
        // The limit itself is still allowed; only one character more is too long.
        QTest::newRow("a line as long as the command box stays")
            << QByteArray(LongestCommandLine, 'x') + "\nkick" << QStringList{"kick", QString(LongestCommandLine, u'x')};
        QTest::newRow("a long last line without its line end")
            << QByteArray("kick\r\n") + QByteArray(LongestCommandLine + 1, 'x') << QStringList{"kick"};
        // The file is read in 64 KB pieces; here a CR LF falls across the first boundary.
        QTest::newRow("a line end split between two pieces")
            << QByteArray(32000, 'a') + "\r\n" + QByteArray(32000, 'b') + "\r\n" + QByteArray(1531, 'c') +
                   "\r\nkick\r\n"
            << QStringList{QString(32000, u'a'), QString(32000, u'b'), QString(1531, u'c'), "kick"};
        // The lambda is called on the spot to build the expected list. It has to be sorted as
        // text, where c10 comes before c2.
        QTest::newRow("exactly as many lines as the list holds") << Lines(MostCommandEntries, "c") << [] {
            CommandList expected;
            for (int i = 0; i < MostCommandEntries; ++i)
                expected.Entries.append(QStringLiteral("c%1").arg(i));
            SortCommandList(expected);
            return expected.Entries;
        }();
    }
    void loadsCommandFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        CommandList list;
        QVERIFY(LoadCommandList(list, WriteCommandFile(dir, contents)));
        // Sorting is a separate step after loading, so the comparison does not depend on the order
        // in the file.
        SortCommandList(list);
        QVERIFY(list.Loaded);
        QCOMPARE(list.Entries, entries);
    }

    // More entries than the list holds can never complete; the file is found out before any of
    // it is kept, so a huge one costs neither the memory of its lines nor their sorting.
    void aFileOfTooManyEntriesGivesNoCompletion_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("one entry more than the list holds") << Lines(MostCommandEntries + 1, "c");
        // The loop runs up to and including MostCommandEntries, which makes one line too many.
        // With more than 200 bytes a line, the file is also far larger than in the first row.
        QTest::newRow("long lines past the limit") << [] {
            QByteArray contents;
            for (int line = 0; line <= MostCommandEntries; ++line)
                contents += "c" + QByteArray::number(line) + QByteArray(200, 'x') + '\n';
            return contents;
        }();
    }
    void aFileOfTooManyEntriesGivesNoCompletion()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        CommandList list;
        int passes = 0;
        QVERIFY(!LoadCommandList(list, WriteCommandFile(dir, contents), [&passes] { ++passes; }));
        QVERIFY(!list.Loaded);
        QVERIFY(list.Entries.isEmpty());
        // The callback has not run even once, so the refusal came before the first line was passed
        // on.
        QCOMPARE(passes, 0);
        // "c" begins each line of both files, so a single entry kept by mistake would show up as a
        // completion.
        QVERIFY(!CompleteText(list, {QStringLiteral("c"), 1, 0}));
    }

    void refusesWhatIsNotAReadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such file") << QStringLiteral("comms.txt");
        QTest::newRow("a folder") << QString();
    }
    void refusesWhatIsNotAReadableFile()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        CommandList list;
        // An empty name stands for the folder itself, which exists but cannot be read as a file.
        QVERIFY(!LoadCommandList(list, name.isEmpty() ? dir.path() : dir.filePath(name)));
        QVERIFY(!list.Loaded);
        QVERIFY(list.Entries.isEmpty());
    }

    void letsEventsThroughAfterEveryNonEmptyLine()
    {
        QTemporaryDir dir;
        CommandList list;
        int passes = 0;
        QVERIFY(LoadCommandList(list, WriteCommandFile(dir, "# one\r\n\r\nstatus\r\n  \r\nusers"), [&] { ++passes; }));
        // Five lines give three passes, so the callback does not run for every line of the file.
        QCOMPARE(passes, 3);
    }

    // The start-up's own afterEachLine: the first line lets the events waiting through, and so
    // do the next lines soon after the slice of a few milliseconds.
    void theStartUpLetsEventsThroughNowAndThen()
    {
        const auto afterEachLine = EventPassesEveryFewMilliseconds();
        int handled = 0;
        const auto post = [&] {
            // A queued call runs only when events are handled, so handled tells whether
            // afterEachLine really let them through.
            QMetaObject::invokeMethod(
                this, [&] { ++handled; }, Qt::QueuedConnection);
        };
        post();
        afterEachLine();
        QCOMPARE(handled, 1);
        post();
        // Outlasts the time slice without handling events, so the second post is still waiting
        // when the loop begins.
        QTest::qSleep(50);
        int lines = 0;
        // The bound of 1000 ends the loop if events are never let through. The check after it is
        // stricter: the waiting event must be handled within 100 lines, which leaves room for
        // calls that let nothing through.
        for (; lines < 1000 && handled < 2; ++lines)
            afterEachLine();
        QCOMPARE(handled, 2);
        QVERIFY2(lines <= 100, qPrintable(QString::number(lines)));
    }

    void sortsByCodeUnits()
    {
        CommandList list;
        for (const char *entry : {"svz", "sv_gravity", "\xC3\xA9t\xC3\xA9", "sv", "sv gravity", "sv_", "z",
                                  "admin_kick", "admin_kic", "admin_kickban", "admin_ki"})
            QVERIFY(AddCommandEntry(list, QString::fromUtf8(entry)));
        // A NUL is the lowest code unit, not the end of an entry.
        QVERIFY(AddCommandEntry(list, QStringView(u"ab\0", 3).toString()));
        QVERIFY(AddCommandEntry(list, QStringLiteral("ab")));
        QVERIFY(AddCommandEntry(list, QStringView(u"ab\0c", 4).toString()));
        // Order by code unit puts space (0x20) before underscore (0x5F) and that before z (0x7A),
        // hence sv, sv gravity, sv_, sv_gravity, svz. An entry comes before longer ones that begin
        // with it, and é (0xE9) follows z. A locale's comparison could order these differently,
        // and the search would then miss entries.
        SortCommandList(list);
        QCOMPARE(list.Entries,
                 (QStringList{"ab", QStringView(u"ab\0", 3).toString(), QStringView(u"ab\0c", 4).toString(), "admin_ki",
                              "admin_kic", "admin_kick", "admin_kickban", "sv", "sv gravity", "sv_", "sv_gravity",
                              "svz", "z", QStringLiteral("été")}));

        // The fixed seed gives the same entries on each run, so a failure can be repeated.
        QRandomGenerator random(17);
        CommandList shuffled;
        for (int i = 0; i < 2000; ++i)
            AddCommandEntry(shuffled, RandomCommand(random));
        // Copied before the sort, which works in place. std::sort may swap equal strings, but that
        // makes no visible difference.
        QStringList expected = shuffled.Entries;
        SortCommandList(shuffled);
        QVERIFY(std::is_sorted(shuffled.Entries.cbegin(), shuffled.Entries.cend()));
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shuffled.Entries, expected);
    }

    void addsEntriesUntilTheListIsFull()
    {
        CommandList list;
        for (int i = 0; i < MostCommandEntries; ++i)
            QVERIFY(AddCommandEntry(list, QStringLiteral("C")));
        // A refused entry must leave the list as it was, which the size below confirms.
        QVERIFY(!AddCommandEntry(list, QStringLiteral("one too many")));
        QCOMPARE(list.Entries.size(), MostCommandEntries);
        QCOMPARE(list.Entries.first(), QStringLiteral("c"));
    }

    void findsTheFirstEntryThatBeginsWithTheWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("match");

        QTest::newRow("s") << "s"
                           << "status";
        QTest::newRow("sv") << "sv"
                            << "sv_cheats";
        QTest::newRow("sv_g") << "sv_g"
                              << "sv_gravity";
        QTest::newRow("smaller than every later entry") << "n"
                                                        << "";
        QTest::newRow("word that is an entry") << "kick"
                                               << "kick";
        // Sorting puts "kickbanx" right behind kickban, so the search must check the beginning of
        // what it lands on and not just take a neighbour.
        QTest::newRow("longer than every entry it begins") << "kickbanx"
                                                           << "";
        QTest::newRow("before the first entry") << "a"
                                                << "";
        QTest::newRow("after the last entry") << "zz"
                                              << "";
        // Each entry begins with the empty word, so the first one is the match.
        QTest::newRow("empty word") << ""
                                    << "kick";
    }
    void findsTheFirstEntryThatBeginsWithTheWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, match);
        CommandList list = WorkedExampleCommands();
        // Gives "kick" two entries that begin with it, of which the shorter must win. The new
        // entry is added to a sorted list, so the list is sorted again before the search.
        AddCommandEntry(list, QStringLiteral("kickban"));
        SortCommandList(list);
        QCOMPARE(FindCommandMatch(list, word), match);
        QCOMPARE(FindCommandMatch(CommandList{}, word), QString());
    }

    void findsWhatAScanFromTheStartFinds()
    {
        QRandomGenerator random(4711);
        for (int round = 0; round < 50; ++round) {
            CommandList list;
            // Lists have 0 to 39 entries, so the empty list is tried as well.
            for (int i = random.bounded(40); i > 0; --i)
                AddCommandEntry(list, RandomCommand(random));
            SortCommandList(list);
            for (int probe = 0; probe < 40; ++probe) {
                // Cuts the word to at most three characters, which makes it a likely beginning of
                // some entry. The 50 rounds of 40 probes give 2000 comparisons, both with and
                // without a match.
                const QString word = RandomCommand(random).left(random.bounded(1, 4));
                QCOMPARE(FindCommandMatch(list, word), ScanForMatch(list.Entries, word));
            }
        }
    }

    void takesTheWordBeforeTheCaret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<QString>("word");

        // The caret is given as the number of characters before it. The word runs back from there
        // to the nearest character that is not accepted: in "say k" with the caret at 5 that is
        // the space, which leaves "k".
        QTest::newRow("after a space") << "say k" << 5 << "k";
        QTest::newRow("semicolon is accepted") << "kick;sv_g" << 9 << "kick;sv_g";
        QTest::newRow("lower-cased") << "MP_T" << 4 << "mp_t";
        QTest::newRow("caret at the start") << "status" << 0 << "";
        QTest::newRow("just behind a space") << "say " << 4 << "";
        QTest::newRow("text after the caret is not looked at") << "sv_gravity" << 3 << "sv_";
        QTest::newRow("quote and number sign are accepted") << "say \"#1" << 7 << "\"#1";
        QTest::newRow("no-break space is not") << QStringLiteral("a\u00A0b") << 3 << "b";
        QTest::newRow("tab is not") << "a\tb" << 3 << "b";
        // U+20AC is the byte 0x80 in Windows-1252, so whether a character belongs to the word has
        // to be judged by that byte and not by its Unicode value.
        QTest::newRow("euro sign is a byte of 128") << QStringLiteral("\u20ACuro") << 4 << QStringLiteral("\u20ACuro");
        QTest::newRow("letters of the code page")
            << QStringLiteral("\u00C9t\u00C9") << 3 << QStringLiteral("\u00E9t\u00E9");
        // U+0100 has no byte in the code page and so ends the word, as a space does.
        QTest::newRow("outside the code page") << QStringLiteral("\u0100x") << 2 << "x";
        // A caret past the end gives an empty word instead of reading beyond the text.
        QTest::newRow("caret beyond the text") << "ab" << 5 << "";
    }
    void takesTheWordBeforeTheCaret()
    {
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(QString, word);
        QCOMPARE(CurrentWord(text, selectionStart), word);
    }

    void completesText_data()
    {
        QTest::addColumn<CommandList>("commands");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("completed"); // empty: no completion
        QTest::addColumn<int>("completedStart");
        QTest::addColumn<int>("completedLength");

        const CommandList example = WorkedExampleCommands();
        // The match for "s" is status. Its rest, "tatus", is put in at the caret and selected, so
        // the selection starts at 1 and is 5 long.
        QTest::newRow("s") << example << "s" << 1 << 0 << "status" << 1 << 5;
        // The lookup ignores case, but only the 8 characters behind the typed four are taken from
        // mp_timelimit, which is why the capitals stay.
        QTest::newRow("typed case is kept") << example << "MP_T" << 4 << 0 << "MP_Timelimit" << 4 << 8;
        QTest::newRow("inside a longer line") << example << "say k" << 5 << 0 << "say kick" << 5 << 3;
        // The three selected X give way to "ravity". The selection still starts at 4 and grows
        // from 3 to 6.
        QTest::newRow("selection is replaced") << example << "sv_gXXX" << 4 << 3 << "sv_gravity" << 4 << 6;
        // The typed word is already the whole entry, so nothing is added. This is still a
        // completion, because the selected "abc" has to go.
        QTest::newRow("empty rest deletes the selection") << example << "kickabc" << 4 << 3 << "kick" << 4 << 0;
        QTest::newRow("text after the caret stays") << example << "sv_g 800" << 4 << 0 << "sv_gravity 800" << 4 << 6;
        QTest::newRow("entry with a space")
            << CommandsFrom({"mp_timelimit 30", "status"}) << "mp_t" << 4 << 0 << "mp_timelimit 30" << 4 << 11;
        QTest::newRow("no match") << example << "n" << 1 << 0 << "" << 0 << 0;
        QTest::newRow("caret at the start") << example << "status" << 0 << 0 << "" << 0 << 0;
        QTest::newRow("caret behind a space") << example << "say " << 4 << 0 << "" << 0 << 0;
        QTest::newRow("list not loaded") << [] {
            CommandList list = WorkedExampleCommands();
            // The entries are left in place and would match "s", so only the flag can prevent the
            // completion.
            list.Loaded = false;
            return list;
        }() << "s" << 1 << 0 << "" << 0 << 0;
        // Leaves room for exactly seven characters, the length of " status".
        const QString nearlyFull(LongestCommandLine - 7, QLatin1Char('x'));
        QTest::newRow("fills the box exactly") << example << nearlyFull + " s" << nearlyFull.size() + 2 << 0
                                               << nearlyFull + " status" << nearlyFull.size() + 2 << 5;
        // The second space makes the result one character too long. The completion is then dropped
        // altogether, not shortened to fit.
        QTest::newRow("would not fit in the box")
            << example << nearlyFull + "  s" << nearlyFull.size() + 3 << 0 << "" << 0 << 0;
        // The selection would reach to 5 in a text of length 1. Such a state gets no completion,
        // even though "s" has a match.
        QTest::newRow("selection past the end") << example << "s" << 1 << 4 << "" << 0 << 0;
    }
    void completesText()
    {
        QFETCH(CommandList, commands);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, completed);
        QFETCH(int, completedStart);
        QFETCH(int, completedLength);
        const auto result = CompleteText(commands, {text, start, length});
        // An empty text in the row means that no completion may come back; the two expected
        // selection columns are then not compared.
        if (completed.isEmpty()) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);
        QCOMPARE(*result, (CommandBoxState{completed, completedStart, completedLength}));
    }
};

// Creates a core application without a GUI, so no display is needed. The queued calls of the
// start-up test rely on its event handling.
QTEST_GUILESS_MAIN(TestCommandList)
#include "test_commandlist.moc"
