#pragma once

#include "messagebox.h"

// Every message box of the statistics program, with "Marbrel" as caption.
inline void ShowMarbrelMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    ShowProgramMessage(parent, QStringLiteral("Marbrel"), text, icon);
}
