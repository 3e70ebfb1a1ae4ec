#pragma once

#include <QCheckBox>

// A check box whose caption wraps onto a second line inside its box when one line is too short
// for it, as the check boxes of the designs' platform do, instead of being cut.
class WrappingCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
