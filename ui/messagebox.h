#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Every message box of both programs: the text (shown as plain text), the icon, an OK button and
// the program's title as caption. Runs modally, so events keep flowing while it is open.
void ShowProgramMessage(QWidget *parent, const QString &title, const QString &text, QMessageBox::Icon icon);

// Makes the box wide enough, up to most of its screen's width, for each line of its text that is a
// path alone (C:\..., \\server\..., /...), which the text layout would otherwise break where it
// may (after "C:", at the space of "Program Files"). ShowProgramMessage does it for every box.
void KeepPathLinesWhole(QMessageBox &box);

// Tests take each message here instead of showing a box; an empty capture shows boxes again.
using MessageCapture = std::function<void(const QString &text, QMessageBox::Icon icon)>;
void SetMessageCapture(MessageCapture capture);
