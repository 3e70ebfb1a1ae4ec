#include "launch.h"

#include <QDesktopServices>
#include <QProcess>

namespace {

UrlOpener &Opener()
{
    static UrlOpener opener;
    return opener;
}

ProgramStarter &Starter()
{
    static ProgramStarter starter;
    return starter;
}

} // namespace

bool OpenWithDesktop(const QUrl &target)
{
    if (Opener())
        return Opener()(target);
    return QDesktopServices::openUrl(target);
}

bool StartDetached(const QString &program, const QString &workingFolder)
{
    if (Starter())
        return Starter()(program, workingFolder);
    return QProcess::startDetached(program, {}, workingFolder);
}

void SetUrlOpener(UrlOpener opener)
{
    Opener() = std::move(opener);
}

void SetProgramStarter(ProgramStarter starter)
{
    Starter() = std::move(starter);
}
