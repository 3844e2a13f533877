#pragma once
// The one list of social platforms: raw values, display names, symbols, character limits and brand colours.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

enum class SocialPlatform { facebook, instagram, x, linkedin, tiktok, threads, youtube };

namespace SocialPlatforms {
// The seven platforms in case order.
QList<SocialPlatform> allCases();
// The five platforms that posts carry variants for, in the order every list shows them.
QList<SocialPlatform> selectable();
// The platform whose raw value equals the text exactly; nothing otherwise.
std::optional<SocialPlatform> fromRaw(const QString &raw);
} // namespace SocialPlatforms

QString rawValue(SocialPlatform platform);
QString displayName(SocialPlatform platform);
QString symbolName(SocialPlatform platform);
int characterLimit(SocialPlatform platform);
QString colorHex(SocialPlatform platform);
QColor color(SocialPlatform platform);

} // namespace vesko
