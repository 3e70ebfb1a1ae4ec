#include "datagrams.h"

#include "replyassembler.h"
#include "splitreassembly.h"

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

QList<QByteArray> WholeReplies(const QList<QByteArray> &datagrams)
{
    QList<QByteArray> replies;
    ReplyAssembler assembler;
    assembler.OnComplete = [&replies](const ReplyAssembler::Whole &reply) { replies.append(reply.Text); };
    SplitReassembler splits;
    for (const QByteArray &datagram : datagrams) {
        if (!IsSplitFragment(datagram)) {
            assembler.Add(ReadServerDatagram(datagram), 0);
        } else if (const auto whole = splits.Add(datagram, 0)) {
            assembler.Add(ReadServerDatagram(*whole), 0);
        }
    }
    assembler.Finish();
    return replies;
}

QByteArray WholeReply(const QList<QByteArray> &datagrams)
{
    const QList<QByteArray> replies = WholeReplies(datagrams);
    return replies.size() == 1 ? replies.first() : QByteArray();
}
