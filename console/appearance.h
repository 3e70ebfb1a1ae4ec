#pragma once

#include "windowdesign.h"

#include <QFont>
#include <QIcon>

// The About window's face at the given size.
QFont AboutFont(qreal points, bool bold = false, bool italic = false);

QIcon ProgramIcon();

// The reply log's fixed-width face, at the control face's size, so that tables such as status
// line up: the system's own fixed-width face.
QFont FixedWidthLogFont();
