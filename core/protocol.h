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

// PacketPrefix "challenge rcon": the request that begins a session.
QByteArray ChallengeRequestPacket();

// Sends the challenge request, then lets the events already waiting be handled once.
void RequestChallenge(DatagramEndpoint &endpoint);

// Stores the challenge number of a challenge reply; any other datagram changes nothing.
void ParseChallengeReply(RconSession &session, const QByteArray &datagram);

// PacketPrefix "rcon " challenge ' ' '"' password '"' ' ' command, nothing escaped.
QByteArray BuildCommandPacket(const QByteArray &challenge, const QByteArray &password, const QByteArray &command);
