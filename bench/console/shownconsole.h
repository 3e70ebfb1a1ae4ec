#pragma once

#include "commandlist.h"
#include "frmmain.h"
#include "replylog.h"

#include <QTemporaryDir>

// A console window on screen, in a program folder of its own, and its reply log.
struct ShownConsole {
    QTemporaryDir folder;
    frmMain window{CommandList{}, folder.path()};
    ReplyLog *log = window.findChild<ReplyLog *>(QStringLiteral("txtGet"));
    ShownConsole() { window.show(); }
};
