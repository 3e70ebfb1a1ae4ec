#pragma once

#include "messagebox.h"

// Every message box of the console, with the program title "Kestrow" as caption.
void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon);
