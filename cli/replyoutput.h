#pragma once

#include <QByteArray>
#include <QString>

// A whole reply as standard output carries it: the server's text as it sent it, its line ends
// included, with a line feed at its end where it has none; a datagram's header that a server ran
// into the text stands on a line of its own no more, it is dropped. Each line is UTF-8 when it is
// valid UTF-8 with bytes above 0x7F, else it is read in the code page. Empty for an empty reply.
QString ReplyOutputText(const QByteArray &reply);
