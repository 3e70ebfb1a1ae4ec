/*
 * Carries out the platform's part with Win32 calls. Each write finds out anew whether its handle
 * is a console and sends either UTF-16 in pieces or UTF-8 bytes. The password question opens the
 * console by its own names, CONIN$ and CONOUT$, which leaves a redirected standard input to the
 * commands; it changes the console's input mode for the one line and then puts the former mode
 * back.
 */
#include "cliplatform.h"

#include <QByteArray>

#include <windows.h>

#include <string>

namespace {

// A console takes the text in its own writing (UTF-16); a pipe or a file takes UTF-8.
bool WriteTo(DWORD which, const QString &text)
{
    const HANDLE handle = GetStdHandle(which);
    // A process may have no such stream at all, in which case the handle is null; that counts as
    // output nobody reads.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    // Succeeds only for a console's handle, so it serves as the test for one; the mode itself is
    // not used.
    if (GetConsoleMode(handle, &mode)) {
        // Older consoles refuse a single write much past 64 KB.
        constexpr qsizetype Chunk = 8192;
        const std::wstring wide = text.toStdWString();
        for (qsizetype at = 0; at < static_cast<qsizetype>(wide.size());) {
            qsizetype length = qMin<qsizetype>(Chunk, wide.size() - at);
            // With 9000 units and a high surrogate at index 8191, the first write carries 8191
            // units and the pair opens the second. A piece that is not the last has the full 8192
            // units before this, so it cannot shrink to nothing.
            if (at + length < static_cast<qsizetype>(wide.size()) && QChar::isHighSurrogate(wide[at + length - 1]))
                --length; // both halves of a character in one write
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(length), &written, nullptr))
                return false;
            at += length;
        }
        return true;
    }
    const QByteArray bytes = text.toUtf8();
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        // A write that succeeds with no bytes taken is counted as a failure, since the loop would
        // otherwise make no progress.
        if (!WriteFile(handle, at, static_cast<DWORD>(left), &written, nullptr) || written == 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

// Windows raises no signal for a closed pipe: the write itself fails, and WriteTo returns false.
void PrepareStandardStreams() {}

bool WriteStandardOutput(const QString &text)
{
    return WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteStandardError(const QString &text)
{
    WriteTo(STD_ERROR_HANDLE, text);
}

std::optional<QString> AskWithoutEcho(const QString &prompt)
{
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // Without a mode to put back later, echo is not touched and no question is asked.
    if (!GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE)
            CloseHandle(output);
        return std::nullopt;
    }
    // Line input makes the read wait for Enter and leaves corrections with the backspace key to
    // the console.
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    // When the console's output could not be opened, the prompt is dropped and the line is still
    // read.
    const auto say = [output](const QString &text) {
        if (output == INVALID_HANDLE_VALUE)
            return;
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    };
    say(prompt);
    std::wstring line;
    // A line longer than the buffer comes in pieces, up to the one that holds the line feed: 300
    // characters take two reads.
    for (;;) {
        wchar_t buffer[256];
        DWORD got = 0;
        if (!ReadConsoleW(input, buffer, 256, &got, nullptr) || got == 0)
            break; // the end of the console's input: what was typed, perhaps nothing
        line.append(buffer, got);
        if (line.find(L'\n') != std::wstring::npos)
            break;
    }
    SetConsoleMode(input, mode);
    // With echo off the Enter key does not move the cursor, so the line is ended here.
    say(QStringLiteral("\r\n"));
    CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    QString typed = QString::fromStdWString(line);
    // Enter comes back as CR LF at the end of the line, which is not part of the password.
    while (typed.endsWith(u'\n') || typed.endsWith(u'\r'))
        typed.chop(1);
    return typed;
}

bool ReadableByOthers(const QString &)
{
    return false;
}
