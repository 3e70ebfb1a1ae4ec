#include "launch.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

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

// The freedesktop.org opener, where the desktop has one: a script that exits with a status of
// its own when no program takes the target ("xdg-open: no method available"), which the
// toolkit's own call does not wait for. Windows's shell answers at once, so it has none.
QString DesktopOpenerProgram()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#else
    return {};
#endif
}

} // namespace

bool OpenWithDesktop(const QUrl &target, QObject *context, std::function<void()> failedLater)
{
    if (Opener())
        return Opener()(target);
    const QString opener = DesktopOpenerProgram();
    if (opener.isEmpty())
        return QDesktopServices::openUrl(target);

    // Not the console's child object: the opener, and the editor it may wait on, outlive the
    // window, and a QProcess destroyed with it would end them.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({target.isLocalFile() ? target.toLocalFile() : QString::fromUtf8(target.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QPointer<QObject> watcher(context);
    const auto tell = [watcher, hasWatcher = context != nullptr, failedLater] {
        if (failedLater && (!hasWatcher || watcher))
            failedLater();
    };
    QObject::connect(process, &QProcess::finished, process, [process, tell](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            tell();
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    return true;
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
