#pragma once

#include <QByteArray>
#include <QString>

// Text crosses every boundary (datagrams, files, the shell) as bytes in the Windows-1252 code
// page, one byte per character. Every byte maps to one character and back, so server text
// survives the round trip through a widget unchanged.
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);
