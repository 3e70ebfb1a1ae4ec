#include "frmpath.h"

#include "marbrelmessages.h"
#include "settings.h"
#include "windowkit.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>

namespace {

constexpr int PathRole = Qt::UserRole;

bool IsReadableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// Does the folder lie on the volume mounted at root? Roots end in a separator.
bool LiesUnder(const QString &folder, const QString &root)
{
    return (folder + u'/').startsWith(root);
}

// The folder list is always fully open, so it draws no expanders that would suggest it folds.
class FolderTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
};

} // namespace

QStringList FileSystemRoots()
{
    QStringList roots;
    for (const QFileInfo &drive : QDir::drives())
        roots.append(drive.absoluteFilePath());
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Some mounts are single files (a container's hosts file); only folders can hold the page.
        if (volume.isValid() && QFileInfo(volume.rootPath()).isDir())
            roots.append(volume.rootPath());
    }
    for (QString &root : roots) {
        if (!root.endsWith(u'/'))
            root += u'/';
    }
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

frmPath::frmPath(const SettingsLocation &settingsFile, const QString &startFolder, QWidget *parent)
    : QDialog(parent), m_settingsFile(settingsFile)
{
    setWindowTitle(QStringLiteral("Select Path to Save Generated File"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(ControlFont());
    setFixedSize(Twips(4935), Twips(3390));
    BuildControls();

    connect(Dir1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { OpenFolder(item->data(0, PathRole).toString()); });
    connect(Drive1, &QComboBox::currentIndexChanged, this, &frmPath::DriveChange);
    connect(Command1, &QPushButton::clicked, this, &frmPath::Select);

    const QString start = QDir::fromNativeSeparators(startFolder);
    FillDrives(IsReadableFolder(start) ? QDir(start).absolutePath() : QDir::currentPath());
    if (!OpenFolder(start) && !OpenFolder(QDir::currentPath()) && m_driveIndex >= 0)
        OpenFolder(QDir::fromNativeSeparators(Drive1->itemText(m_driveIndex)));
}

void frmPath::BuildControls()
{
    Frame1 = Placed(new QGroupBox(QStringLiteral("Select Path"), this), QStringLiteral("Frame1"),
                    TwipsRect(0, 0, 4935, 3375));
    QFont bold = ControlFont();
    bold.setBold(true);
    Frame1->setFont(bold);

    Dir1 = Placed(new FolderTree(Frame1), QStringLiteral("Dir1"), TwipsRect(120, 240, 4455, 2565));
    Dir1->setHeaderHidden(true);
    Dir1->setRootIsDecorated(false);
    Dir1->setItemsExpandable(false);
    Dir1->setExpandsOnDoubleClick(false);
    Dir1->setIndentation(Twips(180));

    Drive1 = Placed(new QComboBox(Frame1), QStringLiteral("Drive1"), TwipsRect(120, 2880, 2655, 315));
    Command1 = Placed(new QPushButton(QStringLiteral("Select"), Frame1), QStringLiteral("Command1"),
                      TwipsRect(3360, 2880, 1215, 375));
    Command1->setDefault(true);
}

// The drive shown is the one that holds the folder opened first: the root with the longest match.
void frmPath::FillDrives(const QString &current)
{
    const QSignalBlocker quiet(Drive1);
    const QStringList roots = FileSystemRoots();
    for (int index = 0; index < roots.size(); ++index) {
        Drive1->addItem(QDir::toNativeSeparators(roots.at(index)));
        if (LiesUnder(current, roots.at(index)) &&
            (m_driveIndex < 0 || roots.at(index).size() > roots.at(m_driveIndex).size()))
            m_driveIndex = index;
    }
    Drive1->setCurrentIndex(m_driveIndex);
}

// Shows the way from the root down to the folder, then its subfolders. A folder that cannot be
// read leaves the list as it was.
bool frmPath::OpenFolder(const QString &path)
{
    if (path.isEmpty() || !IsReadableFolder(path))
        return false;
    QDir folder(path);
    const QString absolute = folder.absolutePath();
    const QFileInfoList subfolders =
        folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);

    QStringList way{absolute};
    for (QDir up(absolute); !up.isRoot() && up.cdUp();)
        way.prepend(up.absolutePath());

    Dir1->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem *item = nullptr;
    for (const QString &step : way) {
        const QString name = QDir(step).isRoot() ? QDir::toNativeSeparators(step) : QFileInfo(step).fileName();
        item = item ? new QTreeWidgetItem(item, {name}) : new QTreeWidgetItem(Dir1, {name});
        item->setIcon(0, open);
        item->setData(0, PathRole, step);
    }
    QTreeWidgetItem *const openItem = item;
    for (const QFileInfo &subfolder : subfolders) {
        auto *child = new QTreeWidgetItem(openItem, {subfolder.fileName()});
        child->setIcon(0, closed);
        child->setData(0, PathRole, subfolder.absoluteFilePath());
    }
    Dir1->expandAll();
    Dir1->setCurrentItem(openItem);
    m_openFolder = absolute;
    return true;
}

void frmPath::DriveChange(int index)
{
    if (OpenFolder(QDir::fromNativeSeparators(Drive1->itemText(index)))) {
        m_driveIndex = index;
        return;
    }
    // A volume that cannot be read (gone, or without a medium): the drive shown stays as it was.
    const QSignalBlocker quiet(Drive1);
    Drive1->setCurrentIndex(m_driveIndex);
}

QString frmPath::ChosenFolder() const
{
    return QDir::toNativeSeparators(m_openFolder);
}

// Saved at once, not when the statistics window closes.
void frmPath::Select()
{
    const QString folder = ChosenFolder() + QDir::separator();
    if (const auto failure = WriteSetting(QStringLiteral("MARBREL"), QStringLiteral("Path"), folder, m_settingsFile))
        ShowMarbrelMessage(this, SettingsNotSavedMessage(m_settingsFile.File, *failure), QMessageBox::Critical);
    emit FolderChosen(folder);
    close();
}
