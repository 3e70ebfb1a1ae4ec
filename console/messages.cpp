#include "messages.h"

#include "appinfo.h"

void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    ShowProgramMessage(parent, ProgramTitle(), text, icon);
}
