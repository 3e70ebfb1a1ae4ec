#pragma once

#include "colourscheme.h"
#include "widgetcolours.h"

#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <utility>

class QCheckBox;
class QComboBox;
class QPushButton;

// The options window: six lists of the seven named colours recolour the console window at once
// through its colour scheme, and "Default Scheme" gives it the default colours. It writes nothing
// itself; the console saves the colours in effect when it closes.
class frmOpt : public QWidget
{
    Q_OBJECT

public:
    // A tool window of the console window, centred on its screen. fixedWidthLog: the log's face
    // in effect, the design's or a fixed-width one.
    frmOpt(QWidget *console, ColourScheme *scheme, bool fixedWidthLog = false);

signals:
    // The check box under the console's colours, for the console to set the log's face at once.
    void FixedWidthLogChosen(bool fixedWidth);

private:
    struct ColourList {
        QComboBox *List;
        ColourGroup Group;
        ColourSide Side;
    };

    // One column of the window: a heading and the lists for the foreground and the background.
    std::pair<QComboBox *, QComboBox *> BuildColumn(int left, const QString &heading, int headingWidth,
                                                    const char *foreName, const char *backName);
    void FillColourLists();
    void ApplyColourChoice(const ColourList &list);
    void ApplyDefaultScheme();

    QPointer<ColourScheme> m_scheme;
    QGroupBox *fraMa = nullptr;
    QList<ColourList> m_lists;
    QPushButton *cmdDef = nullptr;
    QCheckBox *chkFixedFace = nullptr;
};

// The options window's frame, with the thin lines that divide it.
class OptionsFrame : public QGroupBox
{
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
