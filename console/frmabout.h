#pragma once

#include <QWidget>

class ClickableLabel;
class QLabel;

// The About window: borderless, black, over the console window. "X-Close-X" closes it, the home
// page address opens the home page.
class frmAbout : public QWidget
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;
    // A window without a frame has no close box: Esc closes it, as X-Close-X does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *AddLabel(QLabel *label, const char *name, const QRect &rect, const QString &text, qint32 colour,
                     Qt::Alignment alignment);
    void Load();

    ClickableLabel *Label5 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lblVer = nullptr;
    QLabel *Label4 = nullptr;
    ClickableLabel *Label6 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
};
