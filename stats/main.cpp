#include "frmweb.h"
#include "programoptions.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Marbrel"));
    QApplication::setApplicationVersion(QStringLiteral(KESTROW_VERSION));
    const QString description = QStringLiteral(
        "Statistics page for game servers: polls a server's user list and writes the connected players to "
        "marbrel.html.");
    AnswerHelpOrVersion(argc, argv, description);

    QApplication app(argc, argv);
    RefuseOtherArguments(app, description);
    // Wayland matches the window to its desktop entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROW_DESKTOP_ID));
    frmWeb window;
    window.show();
    return QApplication::exec();
}
