#pragma once

#include "windowdesign.h"

#include <QFont>
#include <QIcon>

// The About window's face at the given size.
QFont AboutFont(qreal points, bool bold = false, bool italic = false);

QIcon ProgramIcon();
