#pragma once

#include <QByteArray>
#include <QString>

// The bytes of one datagram a real server sends, from tests/fixtures/.
QByteArray Fixture(const QString &name);
