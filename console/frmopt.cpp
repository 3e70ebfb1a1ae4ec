#include "frmopt.h"

#include "appearance.h"
#include "windowkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QValidator>

namespace {

// Typed text never counts as finished input, so the list never turns it into a choice (Qt would
// on Enter or on leaving the field); only picking an entry chooses one.
class TypedTextIsNoChoice : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &, int &) const override { return Intermediate; }
};

struct Line {
    int X1, Y1, X2, Y2;
};

// The dividing lines, in twips of the window's client area.
QList<Line> DividingLines()
{
    QList<Line> lines = {{4080, 240, 4080, 3600}};
    int y = 1680;
    for (int i = 0; y <= 3360; ++i, y += 240)
        lines.append({4080, y, i % 2 == 0 ? 10080 : 10320, y});
    lines.append({120, 1920, 4080, 1920});
    lines.append({360, 2160, 4080, 2160});
    lines.append({120, 2400, 4200, 2400});
    lines.append({360, 2640, 4080, 2640});
    lines.append({120, 3600, 4080, 3600});
    y = 720;
    for (int i = 0; y <= 1680; ++i, y += 240)
        lines.append({i % 2 == 0 ? 2520 : 2640, y, 4080, y});
    return lines;
}

} // namespace

void OptionsFrame::paintEvent(QPaintEvent *event)
{
    QGroupBox::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    for (const Line &line : DividingLines())
        painter.drawLine(Twips(line.X1), Twips(line.Y1), Twips(line.X2), Twips(line.Y2));
}

frmOpt::frmOpt(QWidget *console, ColourScheme *scheme, bool fixedWidthLog)
    : QWidget(console, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_scheme(scheme)
{
    setObjectName(QStringLiteral("frmOpt"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Options"));
    setFont(ControlFont());
    setFixedSize(Twips(10470), Twips(3765));

    fraMa =
        Placed(new OptionsFrame(QStringLiteral("Kestrow Scheme Options"), this), "fraMa", TwipsRect(0, 0, 10455, 3735));
    const auto [fore2, back2] =
        BuildColumn(120, QStringLiteral("General Interface Color Options"), 2775, "cmbFore2", "cmbBack2");
    const auto [fore, back] = BuildColumn(4320, QStringLiteral("Console Color Options"), 1935, "cmbFore", "cmbBack");
    const auto [fore3, back3] =
        BuildColumn(7080, QStringLiteral("Text Box Color Options"), 1935, "cmbFore3", "cmbBack3");
    // In the order the lists are filled.
    m_lists = {
        {fore, ColourGroup::Console, ColourSide::Fore},
        {back, ColourGroup::Console, ColourSide::Back},
        {fore2, ColourGroup::GeneralInterface, ColourSide::Fore},
        {back2, ColourGroup::GeneralInterface, ColourSide::Back},
        {fore3, ColourGroup::TextBox, ColourSide::Fore},
        {back3, ColourGroup::TextBox, ColourSide::Back},
    };
    for (const ColourList &list : std::as_const(m_lists))
        connect(list.List, &QComboBox::activated, this, [this, list] { ApplyColourChoice(list); });

    // The console's face, under its colours, between two of the ruled lines.
    chkFixedFace = Placed(new QCheckBox(QStringLiteral("Fixed-width text"), fraMa), "chkFixedFace",
                          TwipsRect(4320, 1695, 2295, 210));
    chkFixedFace->setChecked(fixedWidthLog);
    connect(chkFixedFace, &QCheckBox::toggled, this, &frmOpt::FixedWidthLogChosen);

    cmdDef =
        Placed(new QPushButton(QStringLiteral("Default Scheme"), fraMa), "cmdDef", TwipsRect(1080, 2880, 1695, 255));
    connect(cmdDef, &QPushButton::clicked, this, &frmOpt::ApplyDefaultScheme);

    auto *credit =
        Placed(new QLabel(QStringLiteral("Kestrow, for server admins"), fraMa), {}, TwipsRect(840, 3240, 2415, 255));
    QPalette grey = credit->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    credit->setPalette(grey);

    // A face that sets a caption wider than the design's (Wine's Tahoma, a stand-in) still shows
    // it whole, as far as the next control allows.
    for (QLabel *label : fraMa->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        GiveWholeCaption(label);

    FillColourLists();
    // Esc closes it, as it closes a dialog, wherever the focus is in it (the lists' edit fields
    // take no Esc of their own; an open list takes the first one itself and closes).
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    if (const QScreen *shown = console ? console->screen() : screen())
        CentreIn(this, shown->availableGeometry());
}

std::pair<QComboBox *, QComboBox *> frmOpt::BuildColumn(int left, const QString &heading, int headingWidth,
                                                        const char *foreName, const char *backName)
{
    const auto addLabel = [this](const QString &text, const QRect &rect, bool bold) {
        auto *label = Placed(new QLabel(text, fraMa), {}, rect);
        label->setFont(ControlFont(bold));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    };
    const auto addList = [this](const char *name, const QRect &rect) {
        auto *list = Placed(new QComboBox(fraMa), name, rect);
        list->setEditable(true);
        // Typing in the edit field applies nothing: no completion, no new entries.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setCompleter(nullptr);
        list->setValidator(new TypedTextIsNoChoice(list));
        QPalette lightGrey = list->palette();
        lightGrey.setColor(QPalette::Base, QColor(224, 224, 224));
        list->setPalette(lightGrey);
        return list;
    };
    addLabel(heading, TwipsRect(left + 240, 240, headingWidth, 255), true);
    addLabel(QStringLiteral("Select Forecolor"), TwipsRect(left + 120, 480, 1335, 255), false);
    QComboBox *foreList = addList(foreName, TwipsRect(left, 720, 2295, 315));
    addLabel(QStringLiteral("Select Backcolor"), TwipsRect(left + 120, 1080, 1335, 255), false);
    QComboBox *backList = addList(backName, TwipsRect(left, 1320, 2295, 315));
    return {foreList, backList};
}

void frmOpt::FillColourLists()
{
    // Each list starts with empty text and no entry chosen.
    for (const ColourList &list : std::as_const(m_lists)) {
        for (const NamedColour &colour : ColourTable)
            list.List->addItem(QLatin1String(colour.Name));
        list.List->setCurrentIndex(-1);
        list.List->clearEditText();
    }
}

void frmOpt::ApplyColourChoice(const ColourList &list)
{
    const auto value = FindNamedColour(list.List->currentText());
    if (value && m_scheme)
        m_scheme->ApplyToGroup(list.Group, list.Side, *value);
}

void frmOpt::ApplyDefaultScheme()
{
    if (m_scheme)
        m_scheme->ApplyDefault();
}
