#include "messages.h"

#include "appinfo.h"

void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    ShowProgramMessage(parent, ProgramTitle(), text, icon);
}

namespace {

QuestionAnswer &Answer()
{
    static QuestionAnswer answer;
    return answer;
}

} // namespace

bool AskQuestion(QWidget *parent, const QString &text)
{
    if (Answer())
        return Answer()(text);
    QMessageBox box(QMessageBox::Question, ProgramTitle(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText); // the text holds a player's name
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void SetQuestionAnswer(QuestionAnswer answer)
{
    Answer() = std::move(answer);
}
