#include "fixtures.h"

#include <QFile>
#include <QtTest>

QByteArray Fixture(const QString &name)
{
    QFile file(QStringLiteral(KESTROW_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
