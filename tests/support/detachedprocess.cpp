#include "detachedprocess.h"

#include <QEventLoop>
#include <QTimer>

QProcessEnvironment ClientEnvironment(const QByteArray &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("RCON_PASSWORD"));
    if (!password.isNull())
        environment.insert(QStringLiteral("RCON_PASSWORD"), QString::fromUtf8(password));
    return environment;
}

FinishedProcess RunToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         const QByteArray &input, const std::function<void(QProcess &)> &whileRunning)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    StartWithoutTerminal(process);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    if (whileRunning)
        whileRunning(process);
    process.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit, process.exitCode(), process.readAllStandardOutput(),
            process.readAllStandardError()};
}
