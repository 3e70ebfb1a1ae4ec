#pragma once

#include <QByteArray>
#include <QString>

// The bytes of one datagram a real server sends, from tests/fixtures/.
QByteArray Fixture(const QString &name);

// The bytes of a file as it is now, or none when it cannot be read.
QByteArray FileBytes(const QString &path);
