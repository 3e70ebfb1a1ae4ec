#include "programfolder.h"

#include "fileplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

const QString PortableMarkerName = QStringLiteral("portable");

bool IsPortableFolder(const QString &programFolder)
{
    return !programFolder.isEmpty() && QFileInfo(QDir(programFolder).filePath(PortableMarkerName)).isFile();
}

QString UserDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString DefaultPageFolder(const QString &programFolder)
{
    if (IsPortableFolder(programFolder) && FolderTakesNewFiles(programFolder))
        return programFolder;
    const QString documents = UserDocumentsFolder();
    return documents.isEmpty() ? QDir::homePath() : documents;
}
