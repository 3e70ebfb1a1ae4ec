#pragma once

#include "widgetcolours.h"

#include <QGroupBox>
#include <QPointer>
#include <QWidget>

#include <utility>

class QComboBox;
class QPushButton;
class frmMain;
enum class ColourGroup;

// The options window: six lists of the seven named colours recolour the console window at once,
// and "Default Scheme" gives it the default colours. It writes nothing itself; the console saves
// the colours in effect when it closes.
class frmOpt : public QWidget
{
    Q_OBJECT

public:
    explicit frmOpt(frmMain *console);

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

    QPointer<frmMain> m_console;
    QGroupBox *fraMa = nullptr;
    QList<ColourList> m_lists;
    QPushButton *cmdDef = nullptr;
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
