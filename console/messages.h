#pragma once

#include "messagebox.h"

// Every message box of the console, with the program title "Kestrow" as caption.
void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon);

// A yes-or-no question of the console, No the default, with the program title as caption.
bool AskQuestion(QWidget *parent, const QString &text);
// Tests answer each question here instead of seeing a box; an empty one shows boxes again.
using QuestionAnswer = std::function<bool(const QString &text)>;
void SetQuestionAnswer(QuestionAnswer answer);
