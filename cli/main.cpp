/*
 * Turns one start of the program into a CliRun and its status into the exit code. The command line
 * is read first and gives either a text to print at once or options, in which a saved server's
 * name is then replaced by its host and port. The password comes next, from the keyring or from
 * ChoosePassword, and last the streams are tied to the platform's writers and the line reader. A
 * stage that cannot go on returns its own status before the next begins, so that a run starts with
 * both an address and a password.
 */
#include "ansi.h"
#include "clioptions.h"
#include "cliplatform.h"
#include "clirun.h"
#include "namedserver.h"
#include "passwordsource.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>

namespace {

// Messages name the program as it was started: kestrow-cli once installed, rcon-cli in the build.
QString NameAsStarted(const QStringList &arguments)
{
    // The folder and the last suffix are dropped: a path ending in bin/rcon-cli.exe gives
    // rcon-cli. The result goes before every message of the run.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("rcon-cli") : name;
}

// One command a line; blank lines send nothing, and a line end of CR LF is a line end. Read as it
// comes, so that a command may follow the reply to the one before it.
std::optional<QString> NextInputLine()
{
    for (;;) {
        QByteArray line;
        char buffer[4096];
        // fgets hands over at most 4095 bytes a time, so a longer line is put together from
        // pieces: one of 5000 bytes takes two rounds. A last line without a line feed ends with
        // the input and still counts as a command.
        while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
            line += buffer;
            if (line.endsWith('\n'))
                break;
        }
        // A blank line still holds its line feed here, so an empty one means that the input has
        // ended or failed.
        if (line.isEmpty())
            return std::nullopt;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Only the test trims: spaces before and after a command are kept in what is returned.
        if (line.trimmed().isEmpty())
            continue;
        // Stateless makes a character cut off at the end of the line an error instead of a
        // remainder kept for a later call. On an error the whole line is read again as ANSI, so
        // one line never mixes the two readings.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(line);
        return utf8.hasError() ? FromAnsi(line) : text;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareStandardStreams();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const QString name = NameAsStarted(arguments);
    arguments.removeFirst();
    const auto read = ReadCommandLine(arguments, name, QStringLiteral(KESTROW_VERSION));
    // The text asked for goes to standard output, where it can be piped on; what is wrong with the
    // command line goes to standard error.
    if (const auto *answer = std::get_if<CliAnswer>(&read)) {
        if (answer->status == ExitStatus::Answered)
            WriteStandardOutput(answer->text);
        else
            WriteStandardError(answer->text);
        return static_cast<int>(answer->status);
    }
    CliOptions options = std::get<CliOptions>(read);
    // Holds name by reference and is copied into the streams below; name lives until main returns,
    // which is after the run.
    const auto say = [&name](const QString &text) { WriteStandardError(name + QStringLiteral(": ") + text + u'\n'); };

    // A saved server's name: its address and port from the servers' file, where the settings of
    // the programs beside this one are.
    std::optional<NamedServer> named;
    if (!options.serverName.isEmpty()) {
        const QString path = SavedServersPath(SettingsPath());
        if (path.isEmpty()) {
            say(QStringLiteral("no servers are saved for this user: there is no folder for the settings"));
            return static_cast<int>(ExitStatus::BadCommandLine);
        }
        auto found = FindNamedServer(ReadSavedServers(path), path, options.serverName);
        if (const auto *why = std::get_if<QString>(&found)) {
            say(*why);
            return static_cast<int>(ExitStatus::BadCommandLine);
        }
        // Stays empty when no server name was given, and that keeps such a run away from the
        // keyring.
        named = std::get<NamedServer>(found);
        options.host = named->host;
        options.port = named->port;
    }

    PasswordSources sources;
    sources.passwordFile = options.passwordFile;
    // Set but empty is not the same as unset: the empty value is passed on, keeps the keyring
    // unasked and ends in a fault from ChoosePassword.
    if (qEnvironmentVariableIsSet("RCON_PASSWORD"))
        sources.environment = qEnvironmentVariable("RCON_PASSWORD");
    sources.ask = AskWithoutEcho;
    const QString server = options.host + u':' + QString::number(options.port);
    // A password given for the run comes before the remembered one; the question after it. The
    // keyring's time counts in the first command's.
    qint64 spentOnKeyring = 0;
    std::optional<QString> remembered;
    if (named && named->passwordRemembered && sources.passwordFile.isEmpty() && !sources.environment) {
        const RememberedPassword read = ReadRememberedPassword(named->id, options.timeoutMs);
        spentOnKeyring = read.spentMs;
        const QString quoted = u'"' + options.serverName + u'"';
        switch (read.result) {
        case RememberedPassword::Result::Read:
            // An empty password leaves remembered unset, as NotThere and Unreadable do. No file
            // and no variable is given in this branch, so ChoosePassword then goes on to the
            // question.
            if (!read.password.isEmpty())
                remembered = read.password;
            break;
        case RememberedPassword::Result::NotThere:
            say(QStringLiteral("the keyring holds no password for %1 yet: it is kept there once the server has "
                               "taken it in rcon or Marbrel")
                    .arg(quoted));
            break;
        case RememberedPassword::Result::Unreadable:
            say(QStringLiteral("the password remembered for %1 did not come from the keyring: the password %2")
                    .arg(quoted, read.why));
            break;
        // The run ends here instead of asking: the wait has used up the timeout, and that time
        // counts in the first command's. A timeout of 2500 ms is written as 2.5 s.
        case RememberedPassword::Result::NoAnswer:
            say(QStringLiteral("the keyring gave no answer within %1 s about the password remembered for %2: if "
                               "it waits to be unlocked, unlock it and run this again")
                    .arg(options.timeoutMs / 1000.0)
                    .arg(quoted));
            return static_cast<int>(ExitStatus::NoAnswer);
        }
    }
    // A remembered password carries neither a warning nor a fault, so both tests below pass over
    // it.
    const PasswordChoice password = remembered ? PasswordChoice{*remembered, {}, {}} : ChoosePassword(sources, server);
    if (!password.warning.isEmpty())
        say(password.warning);
    if (!password.fault.isEmpty()) {
        say(password.fault);
        return static_cast<int>(ExitStatus::BadCommandLine);
    }

    CliRun::Streams streams;
    streams.output = WriteStandardOutput;
    streams.message = say;
    streams.nextInputCommand = NextInputLine;
    CliRun run(options, password.password, streams);
    run.SetTimeSpentBefore(spentOnKeyring);
    return static_cast<int>(run.Run());
}
