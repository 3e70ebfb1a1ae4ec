#include "appearance.h"
#include "appinfo.h"
#include "commandlist.h"
#include "frmmain.h"
#include "programoptions.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(ProgramTitle());
    QApplication::setApplicationVersion(VersionText());
    const QString description = QStringLiteral(
        "Remote console for game servers: sends commands with the server's remote-console password and shows its "
        "replies.");
    AnswerHelpOrVersion(argc, argv, description);

    QApplication app(argc, argv);
    RefuseOtherArguments(app, description);
    // Wayland matches the window to its desktop entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROW_DESKTOP_ID));
    // The windows colour their frames and boxes from the settings file; Fusion draws those colours
    // the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(ProgramIcon());

    CommandList commands;
    LoadCommandList(commands, CommandFilePath(QCoreApplication::applicationDirPath()),
                    [] { QCoreApplication::processEvents(); });
    SortCommandList(commands);

    frmMain window(std::move(commands));
    window.show();
    return app.exec();
}
