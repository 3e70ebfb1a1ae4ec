#include "kerneldrops.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

// The sum of one figure over the rows of /proc/net/udp and /proc/net/udp6 whose local port is
// this one ("sl local_address rem_address st tx_queue:rx_queue ... drops", the address in hex);
// nothing where the tables are not there or hold no such row.
template <typename Figure> std::optional<qint64> SumOverPort(quint16 port, Figure figure)
{
    std::optional<qint64> sum;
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
                sum = sum.value_or(0) + figure(fields);
        }
    }
    return sum;
}

} // namespace

std::optional<qint64> KernelDrops(quint16 port)
{
    return SumOverPort(port, [](const QList<QByteArray> &fields) { return fields.last().toLongLong(); });
}

std::optional<qint64> ReceiveQueueBytes(quint16 port)
{
    return SumOverPort(port, [](const QList<QByteArray> &fields) {
        const QByteArray queues = fields.at(4);
        return queues.mid(queues.indexOf(':') + 1).toLongLong(nullptr, 16);
    });
}
