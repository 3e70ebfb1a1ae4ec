// The message boxes both programs show: a path on a line of its own stays whole.
#include "messagebox.h"

#include <QLabel>
#include <QtTest>

// Shows a critical box with a path between two sentences, runs KeepPathLinesWhole on it, and
// compares its text label's width with the path's width in the label's own font. A second box with
// the same text but without that call is the control. Three path styles must fit unbroken; a long
// sentence must not widen the box.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void aPathAloneOnItsLineIsNotBroken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("keptWhole"); // whether the box widens for it
        const QString deep = QStringLiteral("Administrator\\AppData\\Roaming\\kestrow\\practice servers\\");
        QTest::newRow("drive path") << "C:\\Users\\" + deep + "rcon.ini" << true;
        QTest::newRow("network path") << "\\\\fileserver\\games\\" + deep + "rcon.ini" << true;
        // replace() edits in place, so it works on a copy of the const string.
        QTest::newRow("POSIX path") << "/srv/games/" + QString(deep).replace('\\', '/') + "rcon.ini" << true;
        QTest::newRow("sentence") << QStringLiteral("Check that you may write to this file and its folder, and "
                                                    "that the disk is not full, then try again.")
                                  << false;
    }
    void aPathAloneOnItsLineIsNotBroken()
    {
        QFETCH(QString, path);
        QFETCH(bool, keptWhole);
        QMessageBox box(QMessageBox::Critical, "Kestrow",
                        "The settings could not be saved to the file\n" + path + "\n\nAccess is denied.",
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        KeepPathLinesWhole(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Qt's internal object name for the label holding a message box's text.
        const auto *label = box.findChild<QLabel *>("qt_msgbox_label");
        QVERIFY(label);
        const int needed = label->fontMetrics().horizontalAdvance(path);
        // The box is narrower than the line without the widening (else the row proves nothing).
        QMessageBox plain(QMessageBox::Critical, "Kestrow", box.text(), QMessageBox::Ok);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY2(plain.findChild<QLabel *>("qt_msgbox_label")->width() < needed, "the fixture's path is too short");
        // Checked both ways: a path row fails if the label is narrower than the path, the sentence
        // row if the label grew to hold it.
        QCOMPARE(label->width() >= needed, keptWhole);
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
