#include "platformcases.h"

#include <QFile>

QString WhyNoStandInFaces()
{
    return {};
}

QString WhyNoScriptAsProgram()
{
    return {};
}

QString WhyLocalhostLeavesTheMachine()
{
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly))
        return QStringLiteral("/etc/hosts cannot be read");
    for (const QByteArray &line : hosts.readAll().split('\n')) {
        if (!line.trimmed().startsWith('#') && line.simplified().split(' ').contains("localhost"))
            return {};
    }
    return QStringLiteral("the hosts file does not name localhost");
}

QString WhyNoFileMode()
{
    return {};
}

QString WhyNoReadableCommandLine()
{
    return QFile::exists(QStringLiteral("/proc/self/cmdline"))
               ? QString()
               : QStringLiteral("this system has no /proc/<pid>/cmdline");
}
