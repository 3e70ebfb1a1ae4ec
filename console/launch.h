#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the console hands to the desktop: files, "mailto:" and web addresses open with the
// desktop's default handler; programs start directly, detached, with no shell in between. The
// console neither waits for nor watches what it starts; false means nothing took it (no mail
// program, no editor, no such program), which the console tells the user.
bool OpenWithDesktop(const QUrl &target);
bool StartDetached(const QString &program, const QString &workingFolder);

// Tests take the launches here instead; empty hooks launch for real again.
using UrlOpener = std::function<bool(const QUrl &target)>;
using ProgramStarter = std::function<bool(const QString &program, const QString &workingFolder)>;
void SetUrlOpener(UrlOpener opener);
void SetProgramStarter(ProgramStarter starter);
