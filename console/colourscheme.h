#pragma once

#include "settings.h"
#include "widgetcolours.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// The groups the colour scheme recolours together, as the options window offers them.
enum class ColourGroup { GeneralInterface, Console, TextBox };

// The console window's colour scheme: which controls each key of the settings' SCHEME section
// colours, the stored scheme and the default one put on them, a group recoloured at once, and
// the colours in effect as the keys they are saved under. The console window and its options
// window both talk to it; it reads the settings, and writes nothing itself.
class ColourScheme : public QObject
{
    Q_OBJECT

public:
    // The console window's controls, each coloured by the scheme.
    struct Controls {
        QWidget *Window = nullptr;
        QWidget *ResponseFrame = nullptr;
        QWidget *ControlsFrame = nullptr;
        QWidget *Log = nullptr;
        QWidget *AddressBox = nullptr;
        QWidget *PortBox = nullptr;
        QWidget *PasswordBox = nullptr;
        QWidget *CommandBox = nullptr;
    };

    // The settings are read where settingsFile says at the moment of each read.
    ColourScheme(const Controls &controls, std::function<SettingsLocation()> settingsFile, QObject *parent);

    // Each key, or where it holds no colour its Def key; a control neither colours keeps its colour.
    void ApplyStored();
    // The Def keys alone.
    void ApplyDefault();
    // The command box's background from TBoxBack (else DefTBoxBack), as Connect gives it.
    void ApplyCommandBoxBackground();
    void ApplyToGroup(ColourGroup group, ColourSide side, ColourValue value);
    // The six SCHEME keys with the colours in effect: the window, the log and the address box
    // stand for their groups.
    QList<SettingValue> InEffect() const;

private:
    struct Step {
        const char *Key;
        QWidget *Target;
        ColourSide Side;
    };
    QList<Step> Steps() const;
    QList<QWidget *> GroupTargets(ColourGroup group) const;
    std::optional<ColourValue> StoredColour(const QString &key, const QString &fallbackKey) const;

    Controls m_controls;
    std::function<SettingsLocation()> m_settingsFile;
};
