#pragma once
// "Apparence": three tiles (Système, Clair, Sombre), each with a miniature window drawn in its own palette whatever
// the scheme in force, writing "vesko.appearance" (confirmed: a refusal keeps the stored tile and says why in a red
// banner under the tiles) and telling the appearance controller; and the language row,
// whose "Ouvrir" starts the desktop's region settings when one is installed (hidden otherwise).
//
// "Avancé": "Revoir" replays the first-run guide (a settings file that refuses it says why in a red banner), the
// version with its build number, and the credits card.
#include "ui/settings/SettingsServices.h"
#include "ui/theme/AppearanceMode.h"

#include <QAbstractButton>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class StatusBanner;
class ThemedButton;

// A miniature window in the palette of a mode: light, dark, or for "system" a light half and a dark half.
class ThemePreview : public QWidget {
    Q_OBJECT
public:
    explicit ThemePreview(AppearanceMode mode, QWidget *parent = nullptr);
    AppearanceMode mode() const { return m_mode; }
    // Draws the panes into `rect` (clipped to a rounded rectangle of radius 12).
    static void paint(QPainter &painter, const QRectF &rect, AppearanceMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppearanceMode m_mode;
};

class AppearanceSettingsSection : public QWidget {
    Q_OBJECT
public:
    // The region settings of the desktops that have one, in the order they are looked for.
    struct RegionSettings {
        QString program;
        QStringList arguments;
    };
    static QList<RegionSettings> regionSettingsPrograms();

    explicit AppearanceSettingsSection(const SettingsServices &services, QWidget *parent = nullptr);

    QAbstractButton *tile(AppearanceMode mode) const;
    // The tile whose mode the stored setting names; nothing for any other value.
    std::optional<AppearanceMode> selectedMode() const;
    ThemedButton *openButton() const { return m_open; }
    StatusBanner *settingsErrorBanner() const { return m_settingsError; }
    void choose(AppearanceMode mode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshTiles();

    SettingsServices m_services;
    QList<QAbstractButton *> m_tiles;
    StatusBanner *m_settingsError = nullptr;
    ThemedButton *m_open = nullptr;
    std::optional<RegionSettings> m_region;
};

class AdvancedSettingsSection : public QWidget {
    Q_OBJECT
public:
    // "1.4 (27)": the version, a space, the build number in parentheses; the version alone without a build number.
    static QString versionText(const QString &version, const QString &build);

    explicit AdvancedSettingsSection(const SettingsServices &services, QWidget *parent = nullptr);

    ThemedButton *replayButton() const { return m_replay; }
    StatusBanner *settingsErrorBanner() const { return m_settingsError; }
    QString shownVersion() const;

private:
    SettingsServices m_services;
    ThemedButton *m_replay = nullptr;
    StatusBanner *m_settingsError = nullptr;
    QLabel *m_version = nullptr;
};

} // namespace vesko
