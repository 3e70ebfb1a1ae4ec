#include "ansi.h"
#include "clioptions.h"
#include "cliplatform.h"
#include "clirun.h"
#include "passwordsource.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>

namespace {

// Messages name the program as it was started: kestrow-cli once installed, rcon-cli in the build.
QString NameAsStarted(const QStringList &arguments)
{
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
        while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
            line += buffer;
            if (line.endsWith('\n'))
                break;
        }
        if (line.isEmpty())
            return std::nullopt;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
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
    if (const auto *answer = std::get_if<CliAnswer>(&read)) {
        if (answer->status == ExitStatus::Answered)
            WriteStandardOutput(answer->text);
        else
            WriteStandardError(answer->text);
        return static_cast<int>(answer->status);
    }
    const CliOptions &options = std::get<CliOptions>(read);
    const auto say = [&name](const QString &text) { WriteStandardError(name + QStringLiteral(": ") + text + u'\n'); };

    PasswordSources sources;
    sources.passwordFile = options.passwordFile;
    if (qEnvironmentVariableIsSet("RCON_PASSWORD"))
        sources.environment = qEnvironmentVariable("RCON_PASSWORD");
    sources.ask = AskWithoutEcho;
    const QString server = options.host + u':' + QString::number(options.port);
    const PasswordChoice password = ChoosePassword(sources, server);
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
    return static_cast<int>(run.Run());
}
