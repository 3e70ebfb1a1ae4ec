#include "appearance.h"
#include "appinfo.h"
#include "commandline.h"
#include "commandlist.h"
#include "frmmain.h"
#include "messages.h"
#include "settings.h"
#include "terminationsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto exitCode = AnswerCommandLine(
            argc, argv, ProgramTitle(), VersionText(),
            QStringLiteral("Remote console for game servers, over the UDP challenge protocol of GoldSrc servers "
                           "and the TCP protocol of Source servers.")))
        return *exitCode;

    EndPlainlyWithoutDisplay(argv[0]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle());
    QApplication::setApplicationVersion(VersionText());
    // Wayland matches the window to its desktop entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROW_DESKTOP_ID));
    // The windows colour their frames and boxes from the settings file; Fusion draws those colours
    // the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(ProgramIcon());
    CloseWindowsOnTerminationSignals();

    // Before the window reads them: where the settings are, and an earlier version's file moved.
    const SettingsStart settings = PrepareSettings(ProgramFolder(), UserSettingsFolder());

    CommandList commands;
    LoadCommandList(commands, CommandFileToRead(ProgramFolder(), UserSettingsFolder()),
                    EventPassesEveryFewMilliseconds());
    SortCommandList(commands);

    frmMain window(std::move(commands));
    if (!settings.Note.isEmpty())
        ShowMessage(&window, settings.Note, QMessageBox::Information);
    // The system asked the program to end while a message of its start was open.
    if (EndAskedBySystem()) {
        window.close();
        return 0;
    }
    window.show();
    return app.exec();
}
