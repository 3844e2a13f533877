#pragma once
// The desktop's light or dark preference, read from the XDG desktop portal (`org.freedesktop.appearance`
// `color-scheme` in the portal's Settings interface) over D-Bus, and followed live through its SettingChanged
// signal. Without a portal, or when the desktop states no preference, `current()` is nothing and the caller
// falls back to the lightness of the platform palette.
#include "ui/theme/Theme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace vesko {

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

    // Reads the preference once (a short synchronous call) and subscribes to its changes. `service` names the
    // portal on `bus` (tests register their own).
    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QString service = portalService,
                                QObject *parent = nullptr);

    std::optional<ColorScheme> current() const { return m_current; }
    // The portal's values: 1 prefers dark, 2 prefers light, anything else states no preference.
    static std::optional<ColorScheme> fromPortalValue(uint value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void setCurrent(std::optional<ColorScheme> scheme);

    std::optional<ColorScheme> m_current;
};

} // namespace vesko
