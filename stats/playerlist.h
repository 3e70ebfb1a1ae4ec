#pragma once

#include <QByteArray>

// What one cleaned "users" reply gives the page: the names of its first ten players, each
// escaped for HTML, joined by "<br>" (nine joiners, also where names are missing).
struct PlayerList {
    QByteArray body;
    // The datagram holds player lines but no header line: a server sends a long list over several
    // print datagrams and only the first carries the header, so this one continues a list that
    // is already shown and must not replace it.
    bool continuation = false;
};

PlayerList ReadPlayerList(const QByteArray &cleanedText);

// The page body of ReadPlayerList, continuation or not.
QByteArray ExtractPlayerList(const QByteArray &cleanedText);
