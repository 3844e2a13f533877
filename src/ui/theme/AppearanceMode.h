#pragma once
// The appearance setting ("vesko.appearance"): follow the desktop, or force light or dark.
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vesko {

enum class AppearanceMode { system, light, dark };

struct AppearanceModes {
    static inline const QString settingsKey = QStringLiteral("vesko.appearance");

    static QList<AppearanceMode> all() { return {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark}; }
    static QString raw(AppearanceMode mode);
    // Exactly one of the three raw values, case-sensitive; nothing for any other text.
    static std::optional<AppearanceMode> fromRaw(QStringView raw);
};

} // namespace vesko
