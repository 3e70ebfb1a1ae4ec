#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

// The moment of writing as the page states it: the locale's short date and its time of day
// with seconds, without a time-zone name.
struct PageStamp {
    QString date;
    QString time;
};
PageStamp StampFor(const QDateTime &when, const QLocale &locale);

// Where the page clock comes from; tests put a fixed one in its place.
using PageClock = std::function<QDateTime()>;

// The whole page: four lines, each ending in CR LF, in Windows-1252, which its first line
// declares. The title goes in as the
// user typed it, markup and all (a character beyond the code page as a numeric reference), the
// body (the escaped player names) as it is.
QByteArray StatsPageText(const QString &title, const QByteArray &body, const PageStamp &stamp);

// The page's file in the given folder. An empty folder means the current folder; a folder typed
// without a trailing separator gets one, so "www" gives www/marbrel.html rather than a file
// wwwmarbrel.html beside it.
QString StatsPagePath(const QString &folder);

// Replaces the file in one step: a web server reading it sees the old page or the new one (a page
// the admin may write in a folder that takes no new files is rewritten in place). Returns
// nothing once the page is on the disk, else why not; the file on disk is then as it was.
std::optional<QString> SaveStatsPage(const QString &path, const QByteArray &page);
