#include "frmabout.h"

#include "appearance.h"
#include "appinfo.h"
#include "clickablelabel.h"
#include "colours.h"
#include "launch.h"
#include "messages.h"
#include "programversion.h"
#include "windowkit.h"

#include <QKeyEvent>
#include <QUrl>

namespace {

constexpr ColourValue Black = 0x00000000;
constexpr ColourValue LightGrey = 0x00E0E0E0;
constexpr ColourValue Red = 0x000000FF;
constexpr ColourValue Blue = 0x00FF0000;

QColor Colour(ColourValue value)
{
    return ColourFromValue(value, QPalette()).value_or(QColor());
}

} // namespace

frmAbout::frmAbout(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Kestrow"));
    setFixedSize(Twips(6195), Twips(2220));
    setFont(AboutFont(12));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Colour(Black));
    colours.setColor(QPalette::WindowText, Colour(LightGrey));
    setPalette(colours);

    Label5 = new ClickableLabel(this);
    AddLabel(Label5, "Label5", TwipsRect(120, 120, 1215, 375), QStringLiteral("X-Close-X"), Red, Qt::AlignHCenter);
    Label5->setFont(AboutFont(11.25, true));
    Label5->setCursor(Qt::PointingHandCursor);
    connect(Label5, &ClickableLabel::clicked, this, &QWidget::close);

    Label2 = AddLabel(new QLabel(this), "Label2", TwipsRect(1560, 120, 2655, 495), ProgramTitle(), Red, Qt::AlignLeft);
    Label2->setFont(AboutFont(21.75));
    lblVer = AddLabel(new QLabel(this), "lblVer", TwipsRect(2400, 600, 975, 375), {}, Red, Qt::AlignLeft);
    Label4 = AddLabel(new QLabel(this), "Label4", TwipsRect(120, 960, 6015, 375),
                      QStringLiteral("Counter-Strike Remote Console Control"), Red, Qt::AlignHCenter);
    Label4->setFont(AboutFont(11.25, false, true));

    Label6 = new ClickableLabel(this);
    AddLabel(Label6, "Label6", TwipsRect(120, 1200, 6015, 375), HomePageAddress(), Blue, Qt::AlignHCenter);
    Label6->setFont(AboutFont(11.25));
    Label6->setCursor(Qt::PointingHandCursor);
    connect(Label6, &ClickableLabel::clicked, this, [this] {
        const auto tell = [this] {
            ShowMessage(
                this, QStringLiteral("No web browser could be opened.\n\nThe home page is %1.").arg(HomePageAddress()),
                QMessageBox::Information);
        };
        if (!OpenWithDesktop(QUrl(HomePageAddress()), this, tell))
            tell();
    });

    Label1 = AddLabel(new QLabel(this), "Label1", TwipsRect(240, 1560, 5655, 495), LicenceInShort(), LightGrey,
                      Qt::AlignHCenter);
    Label3 = AddLabel(new QLabel(this), "Label3", TwipsRect(1800, 1800, 2055, 375), QStringLiteral("Enjoy the game!"),
                      LightGrey, Qt::AlignLeft);
    Load();
}

QLabel *frmAbout::AddLabel(QLabel *label, const char *name, const QRect &rect, const QString &text, qint32 colour,
                           Qt::Alignment alignment)
{
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(alignment | Qt::AlignTop);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Colour(colour));
    label->setPalette(colours);
    return label;
}

void frmAbout::Load()
{
    lblVer->setText(VersionText());
}

void frmAbout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (const QWidget *owner = parentWidget())
        CentreIn(this, owner->geometry());
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
