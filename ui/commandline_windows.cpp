#include "commandline_platform.h"

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// A program of the Windows GUI subsystem has no console of its own. Started with its output
// redirected (a pipe, a file) it writes there; started from a command prompt, it writes to that
// prompt's console; started from Explorer or a shortcut, it shows the text in a message box.
void SayAnswer(const QString &title, const QString &text, bool fault)
{
    FILE *stream = fault ? stderr : stdout;
    const HANDLE handle = GetStdHandle(fault ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        std::fputs(text.toLocal8Bit().constData(), stream);
        std::fflush(stream);
        return;
    }
    // Written to the console itself, in UTF-16: the C runtime's streams were bound at start,
    // when there was no console to bind them to. ERROR_ACCESS_DENIED: attached already.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const bool shown = WriteConsoleW(console, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(console);
            if (shown)
                return;
        }
    }
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()),
                reinterpret_cast<const wchar_t *>(title.utf16()),
                MB_OK | MB_SETFOREGROUND | (fault ? MB_ICONERROR : MB_ICONINFORMATION));
}

// Without its platform plugin (platforms\qwindows.dll beside the program), Qt has already said
// so in a message box of its own, rightly blaming the installation, unless the program has a
// console, where its words go instead. Ending here spares the user the C runtime's second box
// about an abnormal end.
void SayWhyNoWindow(const QString &command, const QString &qtsMessage)
{
    if (GetConsoleWindow() != nullptr)
        std::fprintf(stderr, "%s: %s", command.toLocal8Bit().constData(), qtsMessage.toLocal8Bit().constData());
}

bool AsksForHelpTheSystemsWay(const QString &argument)
{
    return argument == QLatin1String("/?");
}
