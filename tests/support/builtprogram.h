#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

// A program of this build, started as a user starts it: its path in the build's program folder,
// which CTest names in KESTROW_BIN_DIR.
inline QString BuiltProgram(const QString &name)
{
    return QDir(qEnvironmentVariable("KESTROW_BIN_DIR")).filePath(name);
}

// A file as the sources ship it (rcon.ini, comms.txt, the portable marker): the build folder's
// copies hold whatever `make run` saved in them.
inline QString ShippedFile(const QString &name)
{
    return QDir(QStringLiteral(KESTROW_SHIPPED_DIR)).filePath(name);
}

// This environment without any display: no X, no Wayland, no platform chosen for Qt.
inline QProcessEnvironment WithoutADisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}
