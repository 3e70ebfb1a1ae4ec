#include "statspage.h"

#include "ansi.h"
#include "filesave.h"

#include <QDir>

namespace {

const QString PageFileName = QStringLiteral("marbrel.html");

// The locale's long time format less its time-zone fields ("HH:mm:ss t" gives "HH:mm:ss").
// Text in single quotes is literal and stays.
QString TimeWithSecondsFormat(const QLocale &locale)
{
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (const QChar c : longFormat) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            format += c;
    }
    return format.trimmed();
}

// Some locales separate the time from AM/PM by a narrow no-break space, which the page's code
// page does not have; every kind of space becomes a plain one.
QString WithPlainSpaces(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Separator_Space)
            c = u' ';
    }
    return text.simplified();
}

} // namespace

PageStamp StampFor(const QDateTime &when, const QLocale &locale)
{
    return {WithPlainSpaces(locale.toString(when.date(), QLocale::ShortFormat)),
            WithPlainSpaces(locale.toString(when.time(), TimeWithSecondsFormat(locale)))};
}

QByteArray StatsPageText(const QString &title, const QByteArray &body, const PageStamp &stamp)
{
    // Typed markup stays markup; a character the code page cannot hold goes as a reference, in the
    // title as in a date or time the locale writes in another script.
    const QByteArray t = ToAnsiWithReferences(title);
    const QByteArray registered = ToAnsi(QStringLiteral(u"\u00AE"));
    QByteArray page;
    // The page says its code page: a browser left to guess reads its few bytes above 0x7F (the
    // registered sign) in the code page of its own language (IBM866 where it speaks Japanese).
    page += "<HTML><meta charset=windows-1252><title>" + t + " - Powered by Marbrel" + registered +
            " Kestrow </title><body bgcolor=black text=white>\r\n";
    page += "<center><font face=tahoma color=white size=5>" + t + "</font></center>\r\n";
    page += "<center><font face=tahoma color=blue size=2>generated on " + ToAnsiWithReferences(stamp.date) + " at " +
            ToAnsiWithReferences(stamp.time) + " by Kestrow Marbrel" + registered + "</font></center><br>\r\n";
    page += "<table border=\"0\" cellpadding=\"2\" cellspacing=\"5\" width=\"350\"><tr><td>" + body +
            "</td></tr></table></body></html>\r\n";
    return page;
}

QString StatsPagePath(const QString &folder)
{
    // fromNativeSeparators makes a backslash a separator where the system takes it as one.
    if (folder.isEmpty() || QDir::fromNativeSeparators(folder).endsWith(u'/'))
        return folder + PageFileName;
    return folder + QDir::separator() + PageFileName;
}

std::optional<QString> SaveStatsPage(const QString &path, const QByteArray &page)
{
    return SaveWholeFile(path, page, InPlace::Rewrite);
}
