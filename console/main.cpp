#include "appearance.h"
#include "appinfo.h"
#include "commandlist.h"
#include "frmmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle());
    QApplication::setApplicationVersion(VersionText());
    // The windows colour their frames and boxes from the settings file; Fusion draws those colours
    // the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(ProgramIcon());

    CommandList commands;
    LoadCommandList(commands, CommandFilePath(QCoreApplication::applicationDirPath()),
                    EventPassesEveryFewMilliseconds());
    SortCommandList(commands);

    frmMain window(std::move(commands));
    window.show();
    return app.exec();
}
