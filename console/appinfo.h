#pragma once

#include "programversion.h"

#include <QByteArray>
#include <QString>

// The title every message box of the console carries.
QString ProgramTitle();

// "Kestrow <version>" and CR LF, in the ANSI code page: the line that stands in for every
// PacketPrefix a reply still holds after cleaning.
QByteArray ReplyBanner();

// Compiled in from the CMake cache variables of the same names.
QString MaintainerMailAddress();
QString HomePageAddress();
