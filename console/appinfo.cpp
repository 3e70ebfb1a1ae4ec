#include "appinfo.h"

#include "ansi.h"

QString ProgramTitle()
{
    return QStringLiteral("Kestrow");
}

QByteArray ReplyBanner()
{
    return ToAnsi(ProgramTitle() + QLatin1Char(' ') + VersionText()) + "\r\n";
}

QString MaintainerMailAddress()
{
    return QStringLiteral(KESTROW_MAINTAINER_MAIL_ADDRESS);
}

QString HomePageAddress()
{
    return QStringLiteral(KESTROW_HOME_PAGE_ADDRESS);
}
