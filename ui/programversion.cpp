#include "programversion.h"

QString VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(KESTROW_VERSION_MAJOR).arg(KESTROW_VERSION_MINOR).arg(KESTROW_VERSION_PATCH);
}
