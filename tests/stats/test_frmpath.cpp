#include "frmpath.h"
#include "settings.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTreeWidget>

namespace {

// The root of the file system as the picker shows it, with the system's separator: "/", or
// "C:\" on Windows.
const QString Root = QDir::toNativeSeparators(QDir::rootPath());

// A folder with a few subfolders, made the process's current folder while the test runs.
struct CurrentFolder {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    CurrentFolder()
    {
        for (const char *sub : {"alpha", "Beta", "gamma/inner", ".hidden"})
            QDir(dir.path()).mkpath(QString::fromLatin1(sub));
        QDir::setCurrent(dir.path());
    }
    ~CurrentFolder() { QDir::setCurrent(previous); }
    // As the picker shows paths: with the system's separators.
    QString Path(const char *sub = nullptr) const
    {
        const QString path = QDir(dir.path()).canonicalPath();
        return QDir::toNativeSeparators(sub ? path + u'/' + QLatin1String(sub) : path);
    }
};

struct Picker {
    StatsWindow stats;
    frmPath *picker = nullptr;

    bool Open()
    {
        QTest::mouseClick(stats.Button("cmdBrowse"), Qt::LeftButton);
        picker = stats.window.findChild<frmPath *>();
        return picker && QTest::qWaitForWindowExposed(picker);
    }
    QTreeWidget *Dir1() const { return picker->findChild<QTreeWidget *>(QStringLiteral("Dir1")); }
    QComboBox *Drive1() const { return picker->findChild<QComboBox *>(QStringLiteral("Drive1")); }
    QPushButton *Command1() const { return picker->findChild<QPushButton *>(QStringLiteral("Command1")); }

    // The open folder's item: the deepest of the chain from the root.
    QTreeWidgetItem *OpenItem() const { return Dir1()->currentItem(); }
    QStringList Subfolders() const
    {
        QStringList names;
        for (int i = 0; i < OpenItem()->childCount(); ++i)
            names.append(OpenItem()->child(i)->text(0));
        return names;
    }
    QStringList Way() const
    {
        QStringList names;
        for (QTreeWidgetItem *item = OpenItem(); item; item = item->parent())
            names.prepend(item->text(0));
        return names;
    }
    QTreeWidgetItem *Named(const QString &name) const
    {
        const QList<QTreeWidgetItem *> found = Dir1()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void DoubleClick(QTreeWidgetItem *item) const
    {
        // As a real double-click comes: a click, then the double-click event.
        const QPoint centre = Dir1()->visualItemRect(item).center();
        QTest::mouseClick(Dir1()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(Dir1()->viewport(), Qt::LeftButton, {}, centre);
    }
    QString StoredPath() const
    {
        return ReadSetting(QStringLiteral("MARBREL"), QStringLiteral("Path"), stats.settings);
    }
};

const QStringList TopSubfolders = QStringLiteral("alpha Beta gamma").split(u' ');

} // namespace

class TestFrmPath : public QObject
{
    Q_OBJECT

private slots:
    void laysOutEveryControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("Frame1") << QStringLiteral("Frame1") << QByteArray("QGroupBox") << DesignRect(0, 0, 4935, 3375);
        QTest::newRow("Dir1") << QStringLiteral("Dir1") << QByteArray("QTreeWidget")
                              << DesignRect(120, 240, 4455, 2565);
        QTest::newRow("Drive1") << QStringLiteral("Drive1") << QByteArray("QComboBox")
                                << DesignRect(120, 2880, 2655, 315);
        QTest::newRow("Command1") << QStringLiteral("Command1") << QByteArray("QPushButton")
                                  << DesignRect(3360, 2880, 1215, 375);
    }
    void laysOutEveryControl()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, kind);
        QFETCH(QRect, rect);
        QTemporaryDir dir;
        frmPath picker(dir.filePath(QStringLiteral("rcon.ini")));
        const QWidget *control = picker.findChild<QWidget *>(name);
        QVERIFY(control);
        QVERIFY(control->inherits(kind));
        QCOMPARE(QRect(control->mapTo(&picker, QPoint(0, 0)), control->size()), rect);
        QCOMPARE(control->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(control->font().pointSizeF(), 8.25);
        QCOMPARE(control->font().bold(), name == QStringLiteral("Frame1"));
    }

    void isASmallToolWindow()
    {
        QTemporaryDir dir;
        frmPath picker(dir.filePath(QStringLiteral("rcon.ini")));
        QCOMPARE(picker.windowTitle(), QStringLiteral("Select Path to Save Generated File"));
        QCOMPARE(picker.windowType(), Qt::Tool);
        QCOMPARE(picker.size(), QSize(329, 226));
        QCOMPARE(picker.minimumSize(), picker.maximumSize());
        QCOMPARE(picker.findChild<QGroupBox *>()->title(), QStringLiteral("Select Path"));
        QCOMPARE(picker.findChild<QPushButton *>()->text(), QStringLiteral("Select"));
        QVERIFY(picker.findChild<QPushButton *>()->isDefault());
    }

    void opensAtTheCurrentFolder()
    {
        CurrentFolder current;
        Picker picker;
        QVERIFY(picker.Open());
        QCOMPARE(picker.picker->ChosenFolder(), current.Path());
        QCOMPARE(picker.Way(),
                 (QStringList{Root} + current.Path().mid(Root.size()).split(QDir::separator(), Qt::SkipEmptyParts)));
        QCOMPARE(picker.Subfolders(), TopSubfolders);
        QVERIFY(current.Path().startsWith(picker.Drive1()->currentText()));
        QVERIFY(picker.Drive1()->findText(Root) >= 0);
        for (int i = 0; i < picker.Drive1()->count(); ++i)
            QVERIFY2(QFileInfo(picker.Drive1()->itemText(i)).isDir(), qPrintable(picker.Drive1()->itemText(i)));
    }

    // Browse opens on the folder the page goes to: the one in the box, else the default one; one
    // that cannot be read leaves the current folder.
    void opensOnTheFolderThePageGoesTo_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("opened"); // below the current folder
        QTest::newRow("a folder in the box") << "Beta"
                                             << "Beta";
        QTest::newRow("a folder in the box, its separator typed") << "gamma/inner/"
                                                                  << "gamma/inner";
        QTest::newRow("an empty box: the default folder") << ""
                                                          << "alpha";
        QTest::newRow("a folder typed without its whole path: below the default one") << "relative:inner"
                                                                                      << "gamma/inner";
        QTest::newRow("a folder that is not there") << "missing"
                                                    << "";
    }
    void opensOnTheFolderThePageGoesTo()
    {
        QFETCH(QString, box);
        QFETCH(QString, opened);
        CurrentFolder current;
        Picker picker;
        const bool relative = box.startsWith("relative:");
        picker.stats.window.SetDefaultPageFolder(current.Path(relative ? "gamma" : "alpha"));
        picker.stats.Box("txtDir")->setText(box.isEmpty() ? box
                                            : relative    ? box.mid(9)
                                                          : current.Path(box.toUtf8().constData()));
        QVERIFY(picker.Open());
        QCOMPARE(picker.picker->ChosenFolder(),
                 opened.isEmpty() ? current.Path() : current.Path(opened.toUtf8().constData()));
    }

    void selectStoresTheOpenFolderNotTheHighlightedOne()
    {
        CurrentFolder current;
        Picker picker;
        QVERIFY(picker.Open());
        picker.DoubleClick(picker.Named(QStringLiteral("gamma")));
        QCOMPARE(picker.picker->ChosenFolder(), current.Path("gamma"));
        QCOMPARE(picker.Subfolders(), QStringList{QStringLiteral("inner")});
        QTest::mouseClick(picker.Dir1()->viewport(), Qt::LeftButton, {},
                          picker.Dir1()->visualItemRect(picker.Named(QStringLiteral("inner"))).center());

        QTest::mouseClick(picker.Command1(), Qt::LeftButton);
        const QString stored = current.Path("gamma") + QDir::separator();
        QCOMPARE(picker.StoredPath(), stored);
        QCOMPARE(picker.stats.Box("txtDir")->text(), stored);
        QTRY_VERIFY(!picker.stats.window.findChild<frmPath *>());
    }

    void doubleClickOnTheWayGoesUp()
    {
        CurrentFolder current;
        QDir::setCurrent(current.Path("gamma/inner"));
        Picker picker;
        QVERIFY(picker.Open());
        picker.DoubleClick(picker.Named(QFileInfo(current.Path()).fileName()));
        QCOMPARE(picker.picker->ChosenFolder(), current.Path());
        QCOMPARE(picker.Subfolders(), TopSubfolders);
    }

    void aRootIsStoredWithItsSeparatorAndOneMore()
    {
        CurrentFolder current;
        Picker picker;
        QVERIFY(picker.Open());
        picker.DoubleClick(picker.Dir1()->topLevelItem(0));
        QCOMPARE(picker.picker->ChosenFolder(), Root);
        QCOMPARE(picker.Way(), QStringList{Root});
        QTest::mouseClick(picker.Command1(), Qt::LeftButton);
        QCOMPARE(picker.StoredPath(), Root + QDir::separator());
        QCOMPARE(picker.stats.Box("txtDir")->text(), Root + QDir::separator());
    }

    // Volumes stand in the drive list as their mount folders; two folders here play them.
    void aDriveChangeOpensTheVolumeUnlessItCannotBeRead()
    {
        CurrentFolder current;
        Picker picker;
        QVERIFY(picker.Open());
        picker.Drive1()->addItem(current.Path("gamma/"));
        picker.Drive1()->addItem(current.Path("gone-volume/"));
        picker.Drive1()->setCurrentIndex(picker.Drive1()->count() - 2);
        QCOMPARE(picker.picker->ChosenFolder(), current.Path("gamma"));
        QCOMPARE(picker.Subfolders(), QStringList{QStringLiteral("inner")});

        const int shown = picker.Drive1()->currentIndex();
        picker.Drive1()->setCurrentIndex(picker.Drive1()->count() - 1);
        QCOMPARE(picker.Drive1()->currentIndex(), shown);
        QCOMPARE(picker.picker->ChosenFolder(), current.Path("gamma"));
        QCOMPARE(picker.Subfolders(), QStringList{QStringLiteral("inner")});
        QTest::mouseClick(picker.Command1(), Qt::LeftButton);
        QCOMPARE(picker.StoredPath(), current.Path("gamma/"));
    }

    void closingThePickerSavesNothing()
    {
        CurrentFolder current;
        Picker picker;
        picker.stats.Box("txtDir")->setText(QStringLiteral("typed/"));
        QVERIFY(picker.Open());
        picker.DoubleClick(picker.Named(QStringLiteral("alpha")));
        QVERIFY(picker.picker->close());
        QCOMPARE(picker.StoredPath(), QString());
        QCOMPARE(picker.stats.Box("txtDir")->text(), QStringLiteral("typed/"));
        QVERIFY(!QFileInfo::exists(picker.stats.settings));
    }

    void browseWhileOpenBringsTheSamePickerAndEachOpeningStartsAfresh()
    {
        CurrentFolder current;
        Picker picker;
        QVERIFY(picker.Open());
        frmPath *const first = picker.picker;
        picker.DoubleClick(picker.Named(QStringLiteral("Beta")));
        QVERIFY(picker.Open());
        QCOMPARE(picker.picker, first);
        QCOMPARE(picker.stats.window.findChildren<frmPath *>().size(), 1);
        QCOMPARE(picker.picker->ChosenFolder(), current.Path("Beta"));

        QVERIFY(picker.picker->close());
        QTRY_VERIFY(!picker.stats.window.findChild<frmPath *>());
        QVERIFY(picker.Open());
        QCOMPARE(picker.picker->ChosenFolder(), current.Path());
    }
};

QTEST_MAIN(TestFrmPath)
#include "test_frmpath.moc"
