#pragma once

#include <QByteArray>

// One split fragment as a server sends it: FE FF FF FF, the sequence (little-endian), the
// byte index << 4 | count, then the payload.
QByteArray SplitFragment(qint32 sequence, int index, int count, const QByteArray &payload);
