/*
 * Drives the console's options window with simulated clicks and keys, and checks what that does to
 * the window itself, the console's colours and the stored settings. Most tests build a
 * ConsoleWindow, open the options through its menu action, pick entries with Choose and compare
 * the control colours with a list of expected ones. Those lists go by position, two values for
 * each name in AllTargets, so both sides must be built in that order. Choices show in the console
 * at once but reach the settings only when the console closes, which is why several tests read the
 * settings before and after.
 */
#include "consoletest.h"
#include "frmopt.h"
#include "settings.h"
#include "widgetcolours.h"
#include "windowdesign.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// cmbBack3 stays last: the typing test walks this list and then checks that the focus has left
// that one.
const QStringList ListNames = {"cmbFore", "cmbBack", "cmbFore2", "cmbBack2", "cmbFore3", "cmbBack3"};
// The order fixes each control's place in Colours: txtGet is at 3, so its text colour is at 6 and
// its background at 7. The default scheme test also sorts these names into groups by their first
// letters.
const QStringList AllTargets = {"frmMain", "fraRes", "fraCon", "txtGet", "txtIP", "txtPort", "txtPassword", "txtSend"};

// findChild looks only among descendants, so the window's own name has to be answered with the
// window itself.
QWidget *Control(frmMain &window, const QString &name)
{
    return name == "frmMain" ? &window : window.findChild<QWidget *>(name);
}

// Every colour the console window shows, side by side.
QList<ColourValue> Colours(frmMain &window)
{
    QList<ColourValue> colours;
    for (const QString &name : AllTargets) {
        // Text colour first, background second; the tests that build expected lists rely on this
        // pairing.
        colours.append(ControlColour(Control(window, name), ColourSide::Fore));
        colours.append(ControlColour(Control(window, name), ColourSide::Back));
    }
    return colours;
}

// Gives null if the action opened no window. The pointer is good only until the options close, as
// closing deletes them; tests that look at them afterwards hold a QPointer.
frmOpt *OpenOptions(ConsoleWindow &console)
{
    console.Action("mnuInter")->trigger();
    return console.Window().findChild<frmOpt *>("frmOpt");
}

// Chooses an entry the way a user does: opens the list and clicks the entry.
bool Choose(QComboBox *list, const QString &name)
{
    // findText gives -1 for a name the list lacks, and there would be no entry to click.
    const int index = list->findText(name);
    CONSOLE_VERIFY(index >= 0);
    list->showPopup();
    QAbstractItemView *view = list->view();
    // The popup is a window of its own and has to be on screen before a click at an entry's
    // position can land.
    CONSOLE_VERIFY(QTest::qWaitForWindowExposed(view->window()));
    // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the view.
    const QRect entry = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
    // A click on an entry closes the list. Waiting for that keeps an open popup from catching the
    // input of the next step.
    CONSOLE_VERIFY(QTest::qWaitFor([view] { return !view->isVisible(); }));
    return true;
}

} // namespace

// Qt Test runs the private slots one after another, and a slot ending in _data supplies the rows
// for its namesake. The class holds no state; each test builds its own console window.
class TestFrmOpt : public QObject
{
    Q_OBJECT

private slots:
    void isBuiltAsDesigned()
    {
        ConsoleWindow console;
        frmOpt *options = OpenOptions(console);
        QVERIFY(options);
        QCOMPARE(options->windowTitle(), QStringLiteral("Options"));
        QVERIFY(options->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(options->minimumSize(), QSize(698, 251));
        // The same size as minimum and maximum means the window cannot be resized.
        QCOMPARE(options->maximumSize(), QSize(698, 251));
        auto *frame = options->findChild<QGroupBox *>("fraMa");
        QCOMPARE(frame->title(), QStringLiteral("Kestrow Scheme Options"));
        QCOMPARE(frame->geometry(), QRect(0, 0, 697, 249));
        QCOMPARE(options->findChild<QPushButton *>("cmdDef")->text(), QStringLiteral("Default Scheme"));
        const QMap<QString, QRect> places = {
            {"cmbFore2", QRect(8, 48, 153, 21)},   {"cmbBack2", QRect(8, 88, 153, 21)},
            {"cmbFore", QRect(288, 48, 153, 21)},  {"cmbBack", QRect(288, 88, 153, 21)},
            {"cmbFore3", QRect(472, 48, 153, 21)}, {"cmbBack3", QRect(472, 88, 153, 21)}};
        for (auto place = places.cbegin(); place != places.cend(); ++place) {
            auto *list = options->findChild<QComboBox *>(place.key());
            // Names the missing list in the failure, and stops before the null pointer is used.
            QVERIFY2(list, qPrintable(place.key()));
            QCOMPARE(list->geometry(), place.value());
            QVERIFY(list->isEditable());
            QCOMPARE(list->palette().color(QPalette::Base), QColor(224, 224, 224));
        }
    }

    // The check box under the console's colours sets the log's face at once: the design's, or a
    // fixed-width one so that tables line up. It is saved when the console closes, and the next
    // start shows the log, and the check box, in the face chosen; the colours stay as they are.
    void setsTheLogsFace()
    {
        // Both console windows below use this folder, so the second starts from what the first
        // saved. It is declared first and so outlives them.
        ScratchFolder folder;
        // Kept outside the block because the second window's log is compared with it at the end.
        QFont faceBefore;
        {
            frmMain window(CommandList{}, folder.Path());
            auto *log = window.findChild<ReplyLog *>("txtGet");
            faceBefore = log->font();
            QCOMPARE(faceBefore.family(), QStringLiteral("Tahoma"));
            window.findChild<QAction *>("mnuInter")->trigger();
            auto *options = window.findChild<frmOpt *>("frmOpt");
            auto *fixed = options->findChild<QCheckBox *>("chkFixedFace");
            QVERIFY(fixed && !fixed->isChecked());
            // Between two of the ruled lines of the console's column, as far as the lists reach.
            QVERIFY(fixed->geometry().top() > Twips(1680) && fixed->geometry().bottom() < Twips(1920));
            QCOMPARE(fixed->geometry().left(), options->findChild<QComboBox *>("cmbBack")->geometry().left());
            const QList<ColourValue> colours = Colours(window);
            fixed->click();
            // QFontInfo describes the font really in use, not the one asked for, so this holds
            // whichever fixed-width face the system supplies.
            QVERIFY(QFontInfo(log->font()).fixedPitch());
            QVERIFY(!QFontInfo(log->font()).bold()); // not the frame's bold caption face
            QCOMPARE(Colours(window), colours);
            // Closing is what saves the choice; the end of the block then destroys the window
            // before the next start.
            window.close();
        }
        QCOMPARE(ReadSetting("MAIN", "FixedWidthLog", folder.SettingsFile()), QStringLiteral("1"));
        frmMain window(CommandList{}, folder.Path());
        auto *log = window.findChild<ReplyLog *>("txtGet");
        QVERIFY(QFontInfo(log->font()).fixedPitch());
        window.findChild<QAction *>("mnuInter")->trigger();
        auto *fixed = window.findChild<frmOpt *>("frmOpt")->findChild<QCheckBox *>("chkFixedFace");
        QVERIFY(fixed->isChecked());
        // Unchecking must bring back the whole earlier font, not just a face that is no longer
        // fixed-width.
        fixed->click();
        QCOMPARE(log->font(), faceBefore);
    }

    void listsTheSevenColoursEachTimeItOpens()
    {
        ConsoleWindow console;
        const QStringList names = {"Red", "Black", "Green", "Blue", "Dark Red", "Dark Green", "Dark Blue"};
        // The second round shows that the Blue chosen in the first is not remembered: the lists
        // open with no entry selected again.
        for (int opening = 0; opening < 2; ++opening) {
            frmOpt *options = OpenOptions(console);
            QVERIFY(options);
            QCOMPARE(OpenOptions(console), options); // chosen again while open: the same window
            QCOMPARE(console.Window().findChildren<frmOpt *>().size(), 1);
            for (const QString &name : ListNames) {
                auto *list = options->findChild<QComboBox *>(name);
                QStringList entries;
                for (int i = 0; i < list->count(); ++i)
                    entries.append(list->itemText(i));
                QCOMPARE(entries, names);
                QCOMPARE(list->currentIndex(), -1);
                QVERIFY(list->currentText().isEmpty());
            }
            Choose(options->findChild<QComboBox *>("cmbBack"), "Blue");
            options->close();
            // The window is deleted some time after close, so the next opening waits until it can
            // no longer be found under the console.
            QTRY_VERIFY(!console.Window().findChild<frmOpt *>("frmOpt"));
        }
    }

    void choosingAColourRecoloursItsGroup_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("fore");
        // The colour as a number with red in the lowest byte, then green, then blue. Dark Green is
        // 64 * 256 = 16384, drawn as (0, 64, 0); Blue is 255 * 65536 = 16711680.
        QTest::addColumn<int>("value");

        // With txtGet, which forms a group alone, these two lists cover the eight names of
        // AllTargets, each once.
        const QStringList general = {"frmMain", "fraCon", "fraRes"};
        const QStringList boxes = {"txtIP", "txtPort", "txtPassword", "txtSend"};
        QTest::newRow("Dark Green console background") << "cmbBack"
                                                       << "Dark Green" << QStringList{"txtGet"} << false << 16384;
        QTest::newRow("Blue console text") << "cmbFore"
                                           << "Blue" << QStringList{"txtGet"} << true << 16711680;
        QTest::newRow("Green general foreground") << "cmbFore2"
                                                  << "Green" << general << true << 65280;
        QTest::newRow("Dark Blue general background") << "cmbBack2"
                                                      << "Dark Blue" << general << false << 4194304;
        QTest::newRow("Dark Red text box text") << "cmbFore3"
                                                << "Dark Red" << boxes << true << 128;
        QTest::newRow("Red text box background, disabled txtSend too") << "cmbBack3"
                                                                       << "Red" << boxes << false << 255;
        QTest::newRow("Black") << "cmbBack"
                               << "Black" << QStringList{"txtGet"} << false << 0;
    }
    void choosingAColourRecoloursItsGroup()
    {
        QFETCH(QString, list);
        QFETCH(QString, colour);
        QFETCH(QStringList, targets);
        QFETCH(bool, fore);
        QFETCH(int, value);
        ConsoleWindow console;
        const QByteArray settingsBefore = console.Folder.SettingsBytes();
        const QList<ColourValue> before = Colours(console.Window());
        frmOpt *options = OpenOptions(console);
        QVERIFY(Choose(options->findChild<QComboBox *>(list), colour));

        // Starting from the colours before the choice makes the comparison also fail if a control
        // outside the group changes.
        QList<ColourValue> expected = before;
        // Red in cmbBack3, for example, goes to txtIP, txtPort, txtPassword and txtSend, at 4 to 7
        // in AllTargets, so 255 is put at 9, 11, 13 and 15. A target must be in AllTargets, or
        // indexOf gives -1 and the position falls outside the list.
        for (const QString &target : targets)
            expected[2 * AllTargets.indexOf(target) + (fore ? 0 : 1)] = value;
        QCOMPARE(Colours(console.Window()), expected);
        QCOMPARE(console.Folder.SettingsBytes(), settingsBefore); // nothing written until the console closes
    }

    // Looks at the palettes Qt paints with instead of ControlColour. The role differs by control:
    // Base behind the log's text, WindowText for a frame's caption, Window for the form's
    // background.
    void drawsTheChosenColours()
    {
        ConsoleWindow console;
        frmOpt *options = OpenOptions(console);
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbBack"), "Dark Green"));
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbFore2"), "Green"));
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbBack2"), "Dark Red"));
        QCOMPARE(console.txtGet()->palette().color(QPalette::Base), QColor(0, 64, 0));
        QCOMPARE(console.Window().findChild<QGroupBox *>("fraCon")->palette().color(QPalette::WindowText),
                 QColor(0, 255, 0));
        QCOMPARE(console.Window().centralWidget()->palette().color(QPalette::Window), QColor(128, 0, 0));
        // The labels keep their own colours whatever the frames take.
        for (const QLabel *label : console.Window().findChild<QGroupBox *>("fraCon")->findChildren<QLabel *>())
            QVERIFY(label->palette().color(QPalette::WindowText) != QColor(0, 255, 0));
    }

    void typingAColourNameChangesNothing()
    {
        ConsoleWindow console;
        const QList<ColourValue> before = Colours(console.Window());
        frmOpt *options = OpenOptions(console);
        // Only an active window gives its fields the keyboard focus, which typing and leaving a
        // field depend on here.
        options->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(options));
        for (const QString &name : ListNames) {
            auto *list = options->findChild<QComboBox *>(name);
            list->setFocus();
            QTest::keyClicks(list->lineEdit(), "Red");
            QTest::keyClick(list->lineEdit(), Qt::Key_Return);
            // By default an editable combo box takes Return as a choice or adds the typed text as
            // a new entry; the count shows that nothing was added.
            QCOMPARE(list->count(), 7);
        }
        options->findChild<QPushButton *>("cmdDef")->setFocus(); // leaving the last field
        // Makes sure the focus really moved, so that the comparison below covers leaving cmbBack3
        // as well.
        QVERIFY(!options->findChild<QComboBox *>("cmbBack3")->hasFocus());
        QCOMPARE(Colours(console.Window()), before);
    }

    void defaultSchemeRecoloursAllButTheCommandBoxBackground()
    {
        ConsoleWindow console;
        // Each key gets a number of its own, FormFore 100 up to TBoxBack 105, so a default applied
        // to the wrong group or side shows up.
        const QStringList keys = {"FormFore", "FormBack", "ConFore", "ConBack", "TBoxFore", "TBoxBack"};
        for (int i = 0; i < keys.size(); ++i)
            console.Folder.SetScheme("Def" + keys.at(i), QString::number(100 + i));
        frmOpt *options = OpenOptions(console);
        // Gives the text boxes a background that is none of the defaults, so that txtSend keeping
        // it can be told from txtSend being reset.
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbBack3"), "Red"));
        options->findChild<QPushButton *>("cmdDef")->click();

        QList<ColourValue> expected;
        for (const QString &target : AllTargets) {
            const bool general = target.startsWith("frm") || target.startsWith("fra");
            expected.append(general ? 100 : target == "txtGet" ? 102 : 104);
            expected.append(general ? 101 : target == "txtGet" ? 103 : target == "txtSend" ? 255 : 105);
        }
        QCOMPARE(Colours(console.Window()), expected);
        QCOMPARE(console.Folder.Scheme("FormFore"), QString::number(2696481)); // still the shipped value
    }

    void connectGivesTheCommandBoxTheStoredBackground()
    {
        ScriptedServer server;
        ConsoleWindow console;
        frmOpt *options = OpenOptions(console);
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbBack3"), "Red"));
        console.ConnectTo(server.Port());
        // The Red chosen above was never written, so the stored value differs from what the window
        // shows: connecting sets txtSend back to it while the other three boxes stay at 255.
        QCOMPARE(ControlColour(console.txtSend(), ColourSide::Back), console.Folder.Scheme("TBoxBack").toInt());
        for (QLineEdit *box : {console.txtIP(), console.txtPort(), console.txtPassword()})
            QCOMPARE(ControlColour(box, ColourSide::Back), 255);
    }

    void closingItWritesNothingAndTheConsoleSavesTheColours()
    {
        ConsoleWindow console;
        const QByteArray settingsBefore = console.Folder.SettingsBytes();
        frmOpt *options = OpenOptions(console);
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbBack"), "Dark Green"));
        QVERIFY(Choose(options->findChild<QComboBox *>("cmbFore3"), "Blue"));
        options->close();
        QCOMPARE(console.Folder.SettingsBytes(), settingsBefore);

        // Now the chosen colours are stored, as decimal text, while the default scheme's own entry
        // keeps its value.
        console.Window().close();
        QCOMPARE(console.Folder.Scheme("ConBack"), QStringLiteral("16384"));
        QCOMPARE(console.Folder.Scheme("TBoxFore"), QStringLiteral("16711680"));
        QCOMPARE(console.Folder.Scheme("DefConBack"), QStringLiteral("2630174"));
    }

    // Wherever the focus is: a list's edit field, the button.
    void escapeClosesIt_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("a colour list") << "cmbBack2";
        QTest::newRow("Default Scheme") << "cmdDef";
    }
    void escapeClosesIt()
    {
        QFETCH(QString, focus);
        ConsoleWindow console;
        console.Window().show(); // to see that it stays
        // A QPointer turns null when its object is deleted, which is how the test sees the window
        // go.
        QPointer<frmOpt> options = OpenOptions(console);
        QVERIFY(options);
        options->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(options));
        auto *target = options->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        // An editable list passes the focus to the edit field inside it, so the focused widget may
        // be a child of the target. The key goes to whichever widget really has the focus.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && (focused == target || target->isAncestorOf(focused)));
        QTest::keyClick(focused, Qt::Key_Escape);
        QTRY_VERIFY(!options);
        QVERIFY(console.Window().isVisible());
    }

    void closesWithTheConsole()
    {
        ConsoleWindow console;
        QPointer<frmOpt> options = OpenOptions(console);
        QVERIFY(options && options->isVisible());
        // The console object still exists after this, so it is the closing, not the destruction of
        // a parent, that has to remove the options.
        console.Window().close();
        QTRY_VERIFY(!options);
    }
};

// Supplies main with an application object and runs the class. The moc file is included below
// because a class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestFrmOpt)
#include "test_frmopt.moc"
