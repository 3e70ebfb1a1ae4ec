// clipboard-text: prints the text on the Windows clipboard in UTF-8, or exits 1 when it holds none.
// scripts/test-windows-e2e reads with it what a window under Wine copied, as no X clipboard tool
// is needed then.
#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    // The window that copied may still hold the clipboard open for a moment.
    bool open = false;
    for (int attempt = 0; attempt < 50 && !(open = OpenClipboard(nullptr)); ++attempt)
        Sleep(100);
    if (!open)
        return 1;
    int status = 1;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *text = static_cast<const wchar_t *>(GlobalLock(data))) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                std::string utf8(static_cast<size_t>(size), '\0');
                WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
                std::fwrite(utf8.data(), 1, utf8.size() - 1, stdout);
                status = 0;
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return status;
}
