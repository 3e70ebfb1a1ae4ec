#include "kerneldrops.h"

#include <QByteArray>
#include <QFile>
#include <QList>

std::optional<qint64> KernelDrops(quint16 port)
{
    std::optional<qint64> drops;
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file{QLatin1String(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 13)
                continue;
            const QByteArray local = fields.at(1);
            if (local.mid(local.indexOf(':') + 1).toUShort(nullptr, 16) == port)
                drops = drops.value_or(0) + fields.last().toLongLong();
        }
    }
    return drops;
}
