#include "datagrams.h"

#include <QtEndian>

QByteArray SplitFragment(qint32 sequence, int index, int count, const QByteArray &payload)
{
    QByteArray fragment("\xFE\xFF\xFF\xFF", 4);
    char sequenceBytes[4];
    qToLittleEndian<qint32>(sequence, sequenceBytes);
    fragment.append(sequenceBytes, 4);
    fragment.append(static_cast<char>(index << 4 | count));
    return fragment + payload;
}
