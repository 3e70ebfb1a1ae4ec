#pragma once

#include <QByteArray>

class DatagramEndpoint;

// The four 0xFF bytes that open every remote-console datagram.
extern const QByteArray PacketPrefix;

// The protocol state of one main window. ChallengeSent turns true once a challenge request went
// out and stays true for the life of the window; ChallengeNumber is only ever replaced.
struct RconSession {
    bool ChallengeSent = false;
    QByteArray ChallengeNumber;
};

// Sends the challenge request, then lets the events already waiting be handled once.
void RequestChallenge(DatagramEndpoint &endpoint);

// Stores the challenge number of a challenge reply; any other datagram changes nothing.
void ParseChallengeReply(RconSession &session, const QByteArray &datagram);

// PacketPrefix "rcon " challenge ' ' '"' password '"' ' ' command, nothing escaped.
QByteArray BuildCommandPacket(const QByteArray &challenge, const QByteArray &password, const QByteArray &command);

// The cleaning every received datagram goes through: challenge parsing, the 7-byte empty
// answer, print-header removal and LF to CR LF.
QByteArray CleanReplyText(RconSession &session, const QByteArray &datagram);
