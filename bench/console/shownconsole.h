#pragma once

#include "commandlist.h"
#include "frmmain.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>

// A console window on screen, in a program folder of its own, and its reply log.
struct ShownConsole {
    QTemporaryDir folder;
    frmMain window{CommandList{}, folder.path()};
    QPlainTextEdit *log = window.findChild<QPlainTextEdit *>(QStringLiteral("txtGet"));
    ShownConsole() { window.show(); }
};
