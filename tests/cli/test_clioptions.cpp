/*
 * Feeds tables of arguments and addresses to ReadCommandLine and ReadServerAddress and compares
 * what comes back, without starting the client or touching the network. ReadCommandLine returns a
 * variant: CliOptions when the run can go ahead, or CliAnswer when there is only a text to print
 * and a status to end with. Qt Test runs a slot once for each row that the slot of the same name
 * plus _data has added. The two halves meet by column name and type alone, so a change to a column
 * has to be made in both.
 */
#include "clioptions.h"

#include <QTest>

// What the command line asks for, and what it refuses with status 2 and the hint to --help.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void ReadsTheCommandLine_data();
    void ReadsTheCommandLine();
    void RefusesWithAReason_data();
    void RefusesWithAReason();
    void HelpAndVersion();
    void ReadsServerAddresses_data();
    void ReadsServerAddresses();
};

void TestCliOptions::ReadsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("fromInput");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("serverName");

    // Enums travel through the table as int, which needs no meta-type of its own; the test casts
    // the parsed value the same way.
    const int autoDetect = static_cast<int>(CliProtocol::Auto);
    // An address without a port gives 27015, and a run without --timeout gives 5000 ms.
    QTest::newRow("defaults") << QStringList{"10.0.0.5", "status"} << "10.0.0.5" << 27015 << QStringList{"status"}
                              << false << autoDetect << 5000 << "";
    // An argument is neither split at its blanks nor joined to the next: "say hi" stays one
    // command.
    QTest::newRow("each argument one command, in order")
        << QStringList{"host:27016", "say hi", "changelevel de_dust2"} << "host" << 27016
        << QStringList{"say hi", "changelevel de_dust2"} << false << autoDetect << 5000 << "";
    // A command that begins with a dash is a command once the address has come.
    QTest::newRow("options end at the address")
        << QStringList{"--protocol", "tcp", "host", "--timeout", "-x"} << "host" << 27015
        << QStringList{"--timeout", "-x"} << false << static_cast<int>(CliProtocol::Tcp) << 5000 << "";
    // Seconds may have a fraction: 0.5 becomes 500 ms. The -- ends the options only, so the
    // argument after it is still read as the address and not as a command.
    QTest::newRow("-- before the address") << QStringList{"--timeout=0.5", "--", "host", "users"} << "host" << 27015
                                           << QStringList{"users"} << false << autoDetect << 500 << "";
    // A lone dash in the command's place leaves the list empty and sets commandsFromInput instead.
    QTest::newRow("- reads standard input")
        << QStringList{"--protocol=udp", "host", "-"} << "host" << 27015 << QStringList{} << true
        << static_cast<int>(CliProtocol::Udp) << 5000 << "";
    // A saved server's name stands for the address: what looks like one is a command.
    QTest::newRow("--server: every argument a command")
        << QStringList{"--server", "Public 1", "host:27016", "status"} << "" << 27015
        << QStringList{"host:27016", "status"} << false << autoDetect << 5000 << "Public 1";
}

void TestCliOptions::ReadsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    const auto read = ReadCommandLine(arguments, "kestrow-cli", "0.0.1");
    // Looked at first, because std::get<CliOptions> throws when the variant holds a CliAnswer.
    // QFAIL leaves the slot and prints the refusal as the reason.
    if (const auto *refused = std::get_if<CliAnswer>(&read))
        QFAIL(qPrintable(refused->text));
    const CliOptions options = std::get<CliOptions>(read);
    // QTEST compares with the current row's column, so these columns need no QFETCH. The types
    // have to match exactly, hence the casts to int below.
    QTEST(options.host, "host");
    QTEST(static_cast<int>(options.port), "port");
    QTEST(options.commands, "commands");
    QTEST(options.commandsFromInput, "fromInput");
    QTEST(static_cast<int>(options.protocol), "protocol");
    QTEST(options.timeoutMs, "timeoutMs");
    QTEST(options.serverName, "serverName");
}

void TestCliOptions::RefusesWithAReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A fragment that the refusal must contain, so the wording around it can change without
    // breaking the row.
    QTest::addColumn<QString>("said");

    QTest::newRow("no arguments") << QStringList{} << "needs a server's address";
    QTest::newRow("no command") << QStringList{"host"} << "at least one command";
    QTest::newRow("a password argument") << QStringList{"--password", "secret", "host", "status"}
                                         << "every user of this computer can read it";
    QTest::newRow("a password argument, short")
        << QStringList{"-p", "secret", "host", "status"} << "RCON_PASSWORD or --password-file";
    QTest::newRow("unknown protocol") << QStringList{"--protocol", "http", "host", "status"}
                                      << "--protocol takes auto, udp or tcp, not http";
    // Together with the 3601 row this marks the range: 0 is refused, and 3600 is the largest
    // number of seconds taken.
    QTest::newRow("timeout 0") << QStringList{"--timeout", "0", "host", "status"} << "--timeout takes seconds";
    QTest::newRow("timeout in words") << QStringList{"--timeout", "five", "host", "status"} << "not five";
    QTest::newRow("timeout past an hour") << QStringList{"--timeout", "3601", "host", "status"} << "up to 3600";
    // 0 and 65536 lie just outside the two ends of the port range, 1 to 65535.
    QTest::newRow("port 0") << QStringList{"host:0", "status"} << "host:0 is no server address";
    QTest::newRow("port past 65535") << QStringList{"host:65536", "status"} << "the port from 1 to 65535";
    // A blank alone counts as empty, and one such command refuses the whole line although "status"
    // before it is good.
    QTest::newRow("empty command") << QStringList{"host", "status", " "} << "an empty command";
    QTest::newRow("- beside commands") << QStringList{"host", "status", "-"} << "stands alone";
    QTest::newRow("unknown option") << QStringList{"--verbos", "host", "status"} << "verbos";
    QTest::newRow("--server without a name")
        << QStringList{"--server", " ", "status"} << "--server takes a saved server's name";
    QTest::newRow("--server without a command")
        << QStringList{"--server", "Public"} << "at least one command after --server Public";
    // An option given with an empty value is refused, not treated as if it had been left out.
    QTest::newRow("empty password file") << QStringList{"--password-file=", "host", "status"} << "a file's name";
}

void TestCliOptions::RefusesWithAReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const auto read = ReadCommandLine(arguments, "kestrow-cli", "0.0.1");
    // QVERIFY leaves the slot on failure, so the std::get below cannot throw.
    QVERIFY(std::holds_alternative<CliAnswer>(read));
    const CliAnswer answer = std::get<CliAnswer>(read);
    QCOMPARE(answer.status, ExitStatus::BadCommandLine);
    // A refusal has a fixed frame: the program's name as passed in, then the reason, then the hint
    // with its line feed.
    QVERIFY2(answer.text.startsWith("kestrow-cli: "), qPrintable(answer.text));
    QVERIFY2(answer.text.contains(said), qPrintable(answer.text));
    QVERIFY2(answer.text.endsWith("see kestrow-cli --help\n"), qPrintable(answer.text));
}

// The exit statuses and the password's sources are in the help, where a script's author looks.
void TestCliOptions::HelpAndVersion()
{
    const auto help = ReadCommandLine({"--help"}, "kestrow-cli", "0.0.1");
    const CliAnswer answer = std::get<CliAnswer>(help);
    QCOMPARE(answer.status, ExitStatus::Answered);
    QVERIFY(answer.text.startsWith("Usage: kestrow-cli [options] [--] HOST[:PORT] COMMAND...\n"
                                   "       kestrow-cli [options] --server NAME [--] COMMAND...\n"));
    for (const char *line : {"  0  every command was answered", "  3  the server refused the password",
                             "  4  no answer within the timeout", "  5  the name could not be found",
                             "never taken from an argument", "\"say hi\""})
        QVERIFY2(answer.text.contains(line), line);
    // The " <" matters: --password-file may be listed, and only a --password that takes a value
    // would match.
    QVERIFY(!answer.text.contains("--password <"));
    QCOMPARE(std::get<CliAnswer>(ReadCommandLine({"--version"}, "kestrow-cli", "0.0.1")).text,
             "kestrow-cli (Kestrow) 0.0.1\n");
}

void TestCliOptions::ReadsServerAddresses_data()
{
    // In rows with valid false, host and port are fillers that the test does not compare.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("name") << "game.example.org" << true << "game.example.org" << 27015;
    QTest::newRow("name and port") << "game.example.org:27020" << true << "game.example.org" << 27020;
    QTest::newRow("IPv4 and port") << "127.0.0.1:1" << true << "127.0.0.1" << 1;
    // Without brackets the colons all belong to the address, so ::1 is not split into a host and
    // port 1.
    QTest::newRow("bare IPv6") << "::1" << true << "::1" << 27015;
    QTest::newRow("IPv6 in brackets and port") << "[::1]:65535" << true << "::1" << 65535;
    QTest::newRow("IPv6 in brackets") << "[fe80::1]" << true << "fe80::1" << 27015;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("port alone") << ":27015" << false << "" << 0;
    QTest::newRow("colon without port") << "host:" << false << "" << 0;
    // Only digits make a port: the plus sign is refused although the number after it is in range.
    QTest::newRow("port with a sign") << "host:+27015" << false << "" << 0;
    QTest::newRow("port in words") << "host:port" << false << "" << 0;
    QTest::newRow("unclosed bracket") << "[::1:27015" << false << "" << 0;
    QTest::newRow("text after the bracket") << "[::1]27015" << false << "" << 0;
    QTest::newRow("blank around the name") << " host" << false << "" << 0;
}

void TestCliOptions::ReadsServerAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<ServerAddress> address = ReadServerAddress(text);
    // Compared before the address is used: an empty optional must not be dereferenced, so refused
    // rows end at the return below.
    QCOMPARE(address.has_value(), valid);
    if (!valid)
        return;
    QTEST(address->host, "host");
    QTEST(static_cast<int>(address->port), "port");
}

// Runs on a QCoreApplication, so no display is needed. The .moc file has to be included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "test_clioptions.moc"
