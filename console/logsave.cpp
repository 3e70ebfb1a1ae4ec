#include "logsave.h"

#include "filesave.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

SavePathAsker &Asker()
{
    static SavePathAsker asker;
    return asker;
}

} // namespace

QString AskWhereToSaveLog(QWidget *parent, const QString &suggested)
{
    if (Asker())
        return Asker()(suggested);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save the Log"), suggested,
                                        QStringLiteral("Text files (*.txt);;All files (*)"));
}

void SetSavePathAsker(SavePathAsker asker)
{
    Asker() = std::move(asker);
}

QString SuggestedLogPath(const QString &server)
{
    QString name = server.isEmpty() ? QStringLiteral("log") : server;
    // A name that every file system takes: an address's colons and any slash become dashes.
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder.isEmpty() ? QDir::homePath() : folder)
        .filePath(QStringLiteral("rcon-%1-%2.txt").arg(name, stamp));
}

std::optional<QString> SaveLogFile(const QString &path, const QString &text)
{
    return SaveWholeFile(path, text.toUtf8());
}
