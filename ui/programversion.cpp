#include "programversion.h"

QString VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(KESTROW_VERSION_MAJOR).arg(KESTROW_VERSION_MINOR).arg(KESTROW_VERSION_PATCH);
}

QString CopyrightAndLicence()
{
    return QStringLiteral(
               "Copyright %1 The Kestrow developers\n"
               "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n")
        .arg(KESTROW_RELEASE_YEAR);
}

QString LicenceInShort()
{
    return QStringLiteral("Free software under the GNU GPL 3 or later");
}
