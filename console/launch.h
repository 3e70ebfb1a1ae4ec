#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the console hands to the desktop: files, "mailto:" and web addresses open with the
// desktop's default handler; programs start directly, detached, with no shell in between.
// Failures are not reported: the console neither waits for nor watches what it starts.
void OpenWithDesktop(const QUrl &target);
void StartDetached(const QString &program, const QString &workingFolder);

// Tests take the launches here instead; empty hooks launch for real again.
using UrlOpener = std::function<void(const QUrl &target)>;
using ProgramStarter = std::function<void(const QString &program, const QString &workingFolder)>;
void SetUrlOpener(UrlOpener opener);
void SetProgramStarter(ProgramStarter starter);
