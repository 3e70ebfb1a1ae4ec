#include "commandline.h"
#include "frmweb.h"
#include "marbrelmessages.h"
#include "programversion.h"
#include "terminationsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const QString name = QStringLiteral("Marbrel");
    const QString version = VersionText();
    if (const auto exitCode = AnswerCommandLine(
            argc, argv, name, version,
            QStringLiteral("Polls a game server's user list and rewrites marbrel.html, a statistics page for a "
                           "web server to publish.")))
        return *exitCode;

    EndPlainlyWithoutDisplay(argv[0]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(name);
    QApplication::setApplicationVersion(version);
    // Wayland matches the window to its desktop entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROW_DESKTOP_ID));
    CloseWindowsOnTerminationSignals();
    // Before the window reads them: where the settings are, and an earlier version's file moved.
    const SettingsStart settings = PrepareSettings(ProgramFolder(), UserSettingsFolder());
    frmWeb window(settings.Location);
    if (!settings.Note.isEmpty())
        ShowMarbrelMessage(&window, settings.Note, QMessageBox::Information);
    // The system asked the program to end while a message of its start was open.
    if (EndAskedBySystem()) {
        window.close();
        return 0;
    }
    window.show();
    return QApplication::exec();
}
