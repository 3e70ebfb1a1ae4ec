#pragma once

#include <QByteArray>

#include <optional>

// What one cleaned "users" reply gives the page: the names of its first ten players, each
// escaped for HTML, joined by "<br>" (nine joiners, also where names are missing).
struct PlayerList {
    QByteArray body;
    // How many players the server counts: its "<n> users" line, else the player lines here.
    int players = 0;
    // The datagram holds player lines but no header line: a server sends a long list over several
    // print datagrams and only the first carries the header, so this one continues a list that
    // is already shown and must not replace it.
    bool continuation = false;
    // The reply is the server's refusal instead of a list (a wrong password, a banned address, a
    // stale challenge, no password set, any reject datagram): its text, lines joined by spaces.
    // Such a reply says nothing of who is playing.
    std::optional<QByteArray> refusal;
};

PlayerList ReadPlayerList(const QByteArray &cleanedText);

// The page body of ReadPlayerList, continuation or not.
QByteArray ExtractPlayerList(const QByteArray &cleanedText);
