// page-writer <path> <text> [<other text>]: saves the text as the page, as the statistics window
// does; exits 1, with the reason on standard error, when it could not. With another text it saves
// the two in turns, again and again, until it is killed.
#include "statspage.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4)
        return 2;
    const QByteArray pages[] = {args.at(2).toLatin1(), args.value(3).toLatin1()};
    for (int turn = 0;; ++turn) {
        if (const auto failure = SaveStatsPage(args.at(1), pages[turn % 2])) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
            return 1;
        }
        if (args.size() == 3)
            return 0;
    }
}
