#pragma once

#include "playertable.h"

#include <QByteArray>

// What one whole reply to a list command gives the page.
struct PlayerList {
    ListFormat format = ListFormat::None;
    // The names of the first ten players, escaped for HTML, without control characters and in
    // ASCII (every other character as a numeric reference), joined by "<br>": nine joiners, also
    // where names are missing.
    QByteArray body;
    // Every row of the table that CountsAsPlayer, not only the ten shown.
    int players = 0;
    // The server does not know the command: it said so, or it answered with nothing at all.
    bool unknownCommand = false;
};

PlayerList ReadPlayerList(const QByteArray &replyText);

// The page body of ReadPlayerList.
QByteArray ExtractPlayerList(const QByteArray &replyText);

// The first line of a reply that holds something, for what the status line says of it.
QByteArray FirstLine(const QByteArray &replyText);
