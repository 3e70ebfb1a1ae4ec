#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// What the console hands to the desktop: files, "mailto:" and web addresses open with the
// desktop's default handler; programs start directly, detached, with no shell in between. The
// console neither waits for nor watches what it starts. False means nothing took the target at
// once (no mail program, no editor, no such program), which the console tells the user.
//
// Where the desktop's opener is a program (xdg-open) that can start and then find nothing to
// open the target with, it runs on its own and failedLater runs, on this thread, when it ends
// saying so; while it keeps running (an editor it waits on stays open) nothing is said. Nothing
// runs once context is gone.
bool OpenWithDesktop(const QUrl &target, QObject *context = nullptr, std::function<void()> failedLater = {});
bool StartDetached(const QString &program, const QString &workingFolder);

// Tests take the launches here instead; empty hooks launch for real again.
using UrlOpener = std::function<bool(const QUrl &target)>;
using ProgramStarter = std::function<bool(const QString &program, const QString &workingFolder)>;
void SetUrlOpener(UrlOpener opener);
void SetProgramStarter(ProgramStarter starter);
