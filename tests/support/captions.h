#pragma once

#include <QStringList>

class QWidget;

// The captions in the window that its controls cut (labels, check boxes, buttons, frames), each
// as "name: caption": what the face needs against the room the control gives it. A wrapping
// check box may take two lines.
QStringList CutCaptions(const QWidget *window);
