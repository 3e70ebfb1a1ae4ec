#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a save does when the folder refuses a new file but the file itself may be written (a web
// folder owned by the web server holding a page owned by its admin).
enum class InPlace {
    Refuse,  // settings: never rewritten in place, where a kill would leave them half old, half new
    Rewrite, // the page: rewritten in place, where a reader may see a mix for a moment
};

// Makes bytes the whole content of the file at path, all or nothing. The new content counts as
// saved only once every byte has been written, flushed and synced to the disk, and the folder
// too; until then the old file stays whole, and on a failure it is left as it was.
//
// The new content goes to a copy beside the old file under a name only this program makes
// (".<name>.kestrow-XXXXXX"), which takes the old file's owner and permissions and is renamed
// over it at the end, so a reader sees the old file or the new one, never a mix. Copies of that
// name that a killed writer left, and only those, are removed. A link is followed: the file it
// leads to is replaced. A folder, a FIFO or a device where the file should be is refused.
//
// Returns nothing when saved, else the reason in the system's words ("No space left on device").
std::optional<QString> SaveWholeFile(const QString &path, const QByteArray &bytes, InPlace inPlace = InPlace::Refuse);

// Whether the file name is one of the copies SaveWholeFile makes of the file named.
bool IsOwnCopyName(const QString &name, const QString &fileName);

// Makes the folder and the folders above it that are missing. Returns nothing when it is there,
// else why not, in words for the user.
std::optional<QString> MakeFolder(const QString &folder);
