// page-writer <path> <text>: saves the text as the page, as the statistics window does; exits 1,
// with the reason on standard error, when it could not.
#include "statspage.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    if (const auto failure = SaveStatsPage(args.at(1), args.at(2).toLatin1())) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    return 0;
}
