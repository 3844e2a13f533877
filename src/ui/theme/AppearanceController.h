#pragma once
// Turns the appearance setting ("vesko.appearance": "system", "light" or "dark") into the theme's scheme: light or
// dark force it; "system" and any other text follow the desktop's preference, else the platform palette's
// lightness captured at start. Re-evaluates when the desktop's preference changes; the settings page calls
// refresh() after it writes the setting.
#include "ui/theme/Theme.h"

#include <QObject>

#include <optional>

namespace vesko {

class DesktopColorScheme;
class Settings;

class AppearanceController : public QObject {
    Q_OBJECT
public:
    // `settings` and `desktop` (may be null) must outlive this object.
    AppearanceController(Settings &settings, DesktopColorScheme *desktop, ColorScheme paletteFallback,
                         QObject *parent = nullptr);

    static ColorScheme resolve(const QString &appearance, std::optional<ColorScheme> desktop,
                               ColorScheme paletteFallback);
    // The scheme the platform palette suggests (dark when its window colour is dark).
    static ColorScheme schemeOfPalette(const QPalette &palette);

    void refresh();

private:
    Settings &m_settings;
    DesktopColorScheme *m_desktop;
    ColorScheme m_fallback;
};

} // namespace vesko
