/*
 * Picks the theme's light or dark scheme from the stored appearance text and pushes it to the
 * Theme singleton. The desktop's current preference comes next, then the fixed fallback scheme.
 * The constructor applies the scheme once. After that, refresh runs again on each desktop change
 * or when called directly.
 */
#include "ui/theme/AppearanceController.h"

#include "model/Settings.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/DesktopColorScheme.h"

#include <QPalette>

namespace vesko {

AppearanceController::AppearanceController(Settings &settings, DesktopColorScheme *desktop, ColorScheme paletteFallback,
                                           QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_desktop(desktop)
    , m_fallback(paletteFallback)
{
    // Without a desktop source, the scheme changes only through explicit refresh() calls.
    if (m_desktop)
        connect(m_desktop, &DesktopColorScheme::changed, this, &AppearanceController::refresh);
    refresh();
}

ColorScheme AppearanceController::resolve(const QString &appearance, std::optional<ColorScheme> desktop,
                                          ColorScheme paletteFallback)
{
    // Any text fromRaw rejects, such as "Dark" or an empty value, is treated as system.
    switch (AppearanceModes::fromRaw(appearance).value_or(AppearanceMode::system)) {
    case AppearanceMode::light:
        return ColorScheme::light;
    case AppearanceMode::dark:
        return ColorScheme::dark;
    case AppearanceMode::system:
        break;
    }
    // A desktop that reports no preference yields the fallback captured at construction.
    return desktop.value_or(paletteFallback);
}

ColorScheme AppearanceController::schemeOfPalette(const QPalette &palette)
{
    // Example: a window lightness of 40 gives dark, and 200 gives light.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

void AppearanceController::refresh()
{
    // An unset setting reads as "system".
    const QString appearance = m_settings.text(AppearanceModes::settingsKey, QStringLiteral("system"));
    Theme::instance().setScheme(resolve(appearance, m_desktop ? m_desktop->current() : std::nullopt, m_fallback));
}

} // namespace vesko
