#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Makes bytes the whole content of the file at path, all or nothing. The new content counts as
// saved only once every byte has been written, flushed and synced to the disk; until then the old
// file stays whole, and on a failure it is left as it was.
//
// The new content goes to a temporary file beside the old one, renamed over it at the end, so a
// reader sees the old file or the new one, never a mix. Where the folder refuses the temporary
// file but the file itself may be written (a web folder owned by the web server holding a page
// owned by its admin), the file is rewritten in place instead: the room for a longer content is
// taken first, so a full disk still leaves the old content whole.
//
// Returns nothing when saved, else the reason in the system's words ("No space left on device").
std::optional<QString> SaveWholeFile(const QString &path, const QByteArray &bytes);

// Makes the folder and the folders above it that are missing. Returns nothing when it is there,
// else why not, in words for the user.
std::optional<QString> MakeFolder(const QString &folder);
