#pragma once

#include <QByteArray>
#include <QList>

// One split fragment as a server sends it: FE FF FF FF, the sequence (little-endian), the
// byte index << 4 | count, then the payload.
QByteArray SplitFragment(qint32 sequence, int index, int count, const QByteArray &payload);

// The whole replies a server's datagrams make, read as the programs read them: split fragments
// joined, and the reply still being read at the end ended as a quiet spell ends it.
QList<QByteArray> WholeReplies(const QList<QByteArray> &datagrams);
// The one whole reply the datagrams make; empty when they make none or several.
QByteArray WholeReply(const QList<QByteArray> &datagrams);
