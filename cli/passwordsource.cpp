/*
 * Picks the password of a run from the sources it is given. The first source present decides
 * alone: a file that cannot be read or a variable that is empty gives a fault and does not lead on
 * to the next one. An empty password is refused whichever source it came from, and a warning comes
 * only beside a password that can be used.
 */
#include "passwordsource.h"

#include "cliplatform.h"

#include <QFile>

namespace {

// A first line longer than this is no password.
constexpr qint64 LongestLine = 4096;

const QString EmptyIsWrong = QStringLiteral("a server counts an empty password as a wrong one");

PasswordChoice FromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, {}, QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString())};
    // One byte above the limit is asked for, so that a line that just fits can be told from a
    // longer one: 4096 letters and a line feed come back whole and pass, while 4097 letters are
    // still too many after the line end is taken off.
    QByteArray line = file.readLine(LongestLine + 1);
    if (line.endsWith('\n'))
        line.chop(1);
    // Comes after the line feed is gone, so that CR LF is taken off whole. Spaces are left alone,
    // as they may belong to the password.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > LongestLine)
        return {{},
                {},
                QStringLiteral("the first line of %1 is longer than %2 bytes: no password").arg(path).arg(LongestLine)};
    if (line.isEmpty())
        return {
            {}, {}, QStringLiteral("the first line of the password file %1 is empty, and %2").arg(path, EmptyIsWrong)};
    PasswordChoice choice{QString::fromUtf8(line), {}, {}};
    if (ReadableByOthers(path))
        choice.warning = QStringLiteral("warning: other users of this computer can read the password file %1; "
                                        "make it yours alone with chmod 600 %1")
                             .arg(path);
    return choice;
}

} // namespace

PasswordChoice ChoosePassword(const PasswordSources &sources, const QString &server)
{
    if (!sources.passwordFile.isEmpty())
        return FromFile(sources.passwordFile);
    if (sources.environment) {
        if (sources.environment->isEmpty())
            return {{}, {}, QStringLiteral("RCON_PASSWORD is set and empty, and ") + EmptyIsWrong};
        return {*sources.environment, {}, {}};
    }
    // Nothing and an empty text are different results: nothing means that there was no way to ask,
    // an empty text that the line was ended with nothing typed. Each has its own fault below.
    const std::optional<QString> typed =
        sources.ask ? sources.ask(QStringLiteral("Password for %1: ").arg(server)) : std::nullopt;
    if (!typed)
        return {{},
                {},
                QStringLiteral("no password: there is no terminal to ask on; set RCON_PASSWORD or give "
                               "--password-file")};
    if (typed->isEmpty())
        return {{}, {}, QStringLiteral("no password typed, and ") + EmptyIsWrong};
    return {*typed, {}, {}};
}
