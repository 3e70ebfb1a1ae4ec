#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a save does when the folder refuses a new file but the file itself may be written (a web
// folder owned by the web server holding a page owned by its admin).
enum class InPlace {
    Refuse, // settings: never rewritten in place, where a kill would leave them half old, half new
    // The page: rewritten in place, where a reader may see a mix for a moment, and a kill, a power
    // cut or a full disk on a file system that claims no room can leave the new page followed by
    // the old one's tail. Not all or nothing: what such folders give.
    Rewrite,
};

// Makes bytes the whole content of the file at path, all or nothing. The new content counts as
// saved only once every byte has been written, flushed and synced to the disk, and the folder
// too; until then the old file stays whole, and on a failure it is left as it was.
//
// The new content goes to a copy beside the old file under a name only this program makes
// (".<name>.kestrow-" and six ASCII letters), which takes the old file's owner, permissions,
// access list and own attributes, and is renamed over it at the end, so a reader sees the old
// file or the new one, never a mix. Copies of that name that a killed writer left, and only
// those, are removed. A link is followed: the file it leads to is replaced. A folder, a FIFO, a
// socket or a device where the file should be is refused, and so is a file that may not be
// written. Where the copy cannot keep the old file's owner or group
// (another user's file, the web server's group) or its access list, a page is rewritten in place
// instead; a settings file is refused when the copy would grant more than the file did.
//
// Returns nothing when saved, else the reason in the system's words ("No space left on device").
std::optional<QString> SaveWholeFile(const QString &path, const QByteArray &bytes, InPlace inPlace = InPlace::Refuse);

// The file a path names: the path itself, or where the link at it leads (a file not made yet
// included). Nothing, with file set, when there is one; else why not: a link in a loop or to
// nowhere, or, for root, a link another user made.
std::optional<QString> FileBehind(const QString &path, QString &file);

// Whether the file name is one of the copies SaveWholeFile makes of the file named.
bool IsOwnCopyName(const QString &name, const QString &fileName);

// Makes the folder and the folders above it that are missing (for root, in another user's
// folder, that user's). Returns nothing when it is there, else why not, in words for the user.
std::optional<QString> MakeFolder(const QString &folder);
