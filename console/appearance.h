#pragma once

#include "windowdesign.h"

#include <QFont>
#include <QIcon>

// The console's windows and controls: Tahoma 8.25 pt.
QFont ConsoleFont(bool bold = false);
// The About window's face at the given size.
QFont AboutFont(qreal points, bool bold = false, bool italic = false);

QIcon ProgramIcon();
