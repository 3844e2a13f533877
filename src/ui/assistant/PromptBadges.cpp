/*
 * Maps prompt entities to badge colours and symbol names, and parses loose hex colour strings.
 * badgeColor() and the chips first ask promptKindColor() for counts, days, periods and times.
 * Platforms then fall back to network colours. Orange and teal are chosen from the theme's dark or
 * light scheme at call time, so callers must ask again after a scheme change.
 */
#include "ui/assistant/PromptBadges.h"

#include "ui/theme/Theme.h"

using namespace Qt::StringLiterals;

namespace vesko {

QColor promptColorFromHex(const QString &text)
{
    QString digits;
    // Scanning stops after six hex digits and skips every other character. So "#5b5cf6" and "5B 5C
    // F6" give the same colour, and "12345678" reads as 123456.
    for (const QChar c : text) {
        if (digits.size() == 6)
            break;
        // Only ASCII digits are taken, because QChar::isDigit also accepts digits from other
        // scripts, which are not hexadecimal.
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
        else if ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            digits.append(c);
    }
    bool ok = false;
    uint value = digits.toUInt(&ok, 16);
    if (digits.isEmpty() || !ok)
        value = 0x5B5CF6;
    // Example: 0x1877F2 gives red 0x18, green 0x77 and blue 0xF2.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor promptOrange()
{
    return Theme::instance().scheme() == ColorScheme::dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xF0, 0x8A, 0x00);
}

QColor promptTeal()
{
    return Theme::instance().scheme() == ColorScheme::dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x1F, 0x9C, 0xB5);
}

std::optional<QColor> promptKindColor(PromptEntity::Kind kind)
{
    switch (kind) {
    // Counts take the brand colour, days and periods orange, and times teal.
    case PromptEntity::Kind::count:
        return themeColor(ColorToken::brand);
    case PromptEntity::Kind::day:
    case PromptEntity::Kind::period:
        return promptOrange();
    case PromptEntity::Kind::time:
        return promptTeal();
    // Projects and platforms get no kind colour. Their colour comes from the project list or from
    // the network.
    case PromptEntity::Kind::platform:
    case PromptEntity::Kind::project:
        break;
    }
    return std::nullopt;
}

QColor badgeColor(const PromptEntity &entity)
{
    if (const std::optional<QColor> own = promptKindColor(entity.kind))
        return *own;
    // Projects fall back to ink here; only platforms go on to the network table.
    if (entity.kind != PromptEntity::Kind::platform)
        return themeColor(ColorToken::ink);
    // A missing platform compares as empty and ends with ink, as X and unknown networks do.
    const QString platform = entity.platform.value_or(QString());
    if (platform == u"facebook"_s)
        return promptColorFromHex(u"1877F2"_s);
    if (platform == u"instagram"_s)
        return promptColorFromHex(u"E1306C"_s);
    if (platform == u"linkedin"_s)
        return promptColorFromHex(u"0A66C2"_s);
    if (platform == u"tiktok"_s)
        return promptColorFromHex(u"FE2C55"_s);
    return themeColor(ColorToken::ink);
}

QString badgeSymbol(const PromptEntity &entity)
{
    switch (entity.kind) {
    case PromptEntity::Kind::project:
        return u"folder.fill"_s;
    case PromptEntity::Kind::count:
        return u"number"_s;
    case PromptEntity::Kind::day:
        return u"calendar"_s;
    case PromptEntity::Kind::period:
        return u"calendar.day.timeline.left"_s;
    case PromptEntity::Kind::time:
        return u"clock.fill"_s;
    case PromptEntity::Kind::platform:
        break;
    }
    // Platforms are matched by their raw lowercase names. Any other or missing platform gets the
    // generic "at" symbol.
    const QString platform = entity.platform.value_or(QString());
    if (platform == u"instagram"_s)
        return u"camera.fill"_s;
    if (platform == u"facebook"_s)
        return u"f.circle.fill"_s;
    if (platform == u"linkedin"_s)
        return u"briefcase.fill"_s;
    if (platform == u"tiktok"_s)
        return u"music.note"_s;
    if (platform == u"x"_s)
        return u"xmark"_s;
    return u"at"_s;
}

} // namespace vesko
