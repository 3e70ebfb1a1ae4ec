#include "protocol.h"

#include "endpoint.h"

#include <QCoreApplication>

const QByteArray PacketPrefix("\xFF\xFF\xFF\xFF", 4);

namespace {

const QByteArray ChallengeRequest = PacketPrefix + "challenge rcon";
const QByteArray ChallengeReplyStart = PacketPrefix + "challenge";

} // namespace

QByteArray ChallengeRequestPacket()
{
    return ChallengeRequest;
}

void RequestChallenge(DatagramEndpoint &endpoint)
{
    endpoint.SendData(ChallengeRequest);
    QCoreApplication::processEvents();
}

void ParseChallengeReply(RconSession &session, const QByteArray &datagram)
{
    if (!datagram.startsWith(ChallengeReplyStart))
        return;
    const QList<QByteArray> elements = datagram.split(' ');
    // A reply that holds no number (too few elements, or a third element shorter than the two
    // trailing bytes a server adds, LF NUL) leaves the number known so far in place.
    if (elements.size() < 3 || elements.at(2).size() < 2)
        return;
    session.ChallengeNumber = elements.at(2).chopped(2);
}

QByteArray BuildCommandPacket(const QByteArray &challenge, const QByteArray &password, const QByteArray &command)
{
    return PacketPrefix + "rcon " + challenge + " \"" + password + "\" " + command;
}
