#pragma once

#include "settings.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The file system's roots: on Linux / and the mount points of mounted volumes, on Windows the
// drive letters; each with its trailing separator, '/'-separated.
QStringList FileSystemRoots();

// The picker for the folder the page is written to. It opens on the folder given (the one the page
// goes to), else, where that cannot be read, at the process's current folder; "Select" stores
// the open folder plus one separator as Path and reports it, then closes.
class frmPath : public QDialog
{
    Q_OBJECT

public:
    explicit frmPath(const SettingsLocation &settingsFile, const QString &startFolder = {}, QWidget *parent = nullptr);

    // The folder open in the list, as the system writes it (a root keeps its separator).
    QString ChosenFolder() const;

signals:
    void FolderChosen(const QString &folder);

private:
    void BuildControls();
    void FillDrives(const QString &current);
    bool OpenFolder(const QString &path);
    void DriveChange(int index);
    void Select();

    const SettingsLocation m_settingsFile;
    QString m_openFolder; // absolute, '/'-separated
    int m_driveIndex = -1;

    QGroupBox *Frame1 = nullptr;
    QTreeWidget *Dir1 = nullptr;
    QComboBox *Drive1 = nullptr;
    QPushButton *Command1 = nullptr;
};
