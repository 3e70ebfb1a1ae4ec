#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// How a run of the command-line client ends, as --help and the manual page list it.
enum class ExitStatus {
    Answered = 0,       // every command was answered
    ServerFault = 1,    // the server sent what no remote console sends (a bound passed, a malformed packet)
    BadCommandLine = 2, // the command line was refused, or a command could not be sent as given
    Refused = 3,        // the server refused the password (or this address): nothing more went with it
    NoAnswer = 4,       // no answer within the timeout: a silent or refused port
    NotFound = 5,       // the name could not be found, or this computer gave no local port
};

enum class CliProtocol { Auto, Udp, Tcp };

// What the command line asks for, once it is read.
struct CliOptions {
    QString serverName; // --server: a saved server's name stands for host and port, which are then empty
    QString host;
    quint16 port = 27015;
    QStringList commands; // in order; empty when they come from standard input
    bool commandsFromInput = false;
    CliProtocol protocol = CliProtocol::Auto;
    int timeoutMs = 5000; // for each command; the first one's holds the name lookup
    QString passwordFile;
    bool verbose = false;
};

// The run ends before it talks to a server: --help or --version on standard output (status 0), or
// a refused command line, said on standard error (status 2).
struct CliAnswer {
    ExitStatus status = ExitStatus::Answered;
    QString text; // ends with a line feed
};

// Reads the arguments after the program's name. name is the program as it was started, for the
// help's usage line and the messages.
std::variant<CliOptions, CliAnswer> ReadCommandLine(const QStringList &arguments, const QString &name,
                                                    const QString &version);

// "HOST", "HOST:PORT", "[IPv6]" or "[IPv6]:PORT"; the port defaults to 27015. Nothing when the
// text names no host, or its port is not 1 to 65535.
struct ServerAddress {
    QString host;
    quint16 port = 27015;
};
std::optional<ServerAddress> ReadServerAddress(const QString &text);
