/*
 * Keeps one constant table of seven platforms and answers every per-platform question from it.
 * Each accessor finds its platform's row by using the enum's value as the array index, so the rows
 * must stay in enum declaration order. The text accessors build a new QString from the row's
 * UTF-16 literal. allCases follows table order, and fromRaw walks the rows looking for an exact
 * match.
 */
#include "model/SocialPlatform.h"

#include "model/Color.h"

#include <array>

namespace vesko {

namespace {

struct PlatformInfo {
    SocialPlatform platform;
    const char16_t *raw;
    const char16_t *displayName;
    const char16_t *symbol;
    int characterLimit;
    const char16_t *colorHex;
};

// Row order must equal the enum's declaration order because info() indexes by the enum value:
// facebook is row 0 and youtube is row 6. A new platform needs a row here and a larger array size.
constexpr std::array<PlatformInfo, 7> kPlatforms{{
    {SocialPlatform::facebook, u"facebook", u"Facebook", u"f.circle.fill", 63206, u"1877F2"},
    {SocialPlatform::instagram, u"instagram", u"Instagram", u"camera.circle.fill", 2200, u"E1306C"},
    {SocialPlatform::x, u"x", u"X", u"x.circle.fill", 280, u"111111"},
    {SocialPlatform::linkedin, u"linkedin", u"LinkedIn", u"briefcase.circle.fill", 3000, u"0A66C2"},
    {SocialPlatform::tiktok, u"tiktok", u"TikTok", u"music.note.tv.fill", 2200, u"FE2C55"},
    {SocialPlatform::threads, u"threads", u"Threads", u"at.circle.fill", 500, u"222222"},
    {SocialPlatform::youtube, u"youtube", u"YouTube", u"play.rectangle.fill", 5000, u"FF0000"},
}};

const PlatformInfo &info(SocialPlatform platform)
{
    // std::array::at throws std::out_of_range for a value outside 0..6 instead of reading past the
    // table.
    return kPlatforms.at(static_cast<size_t>(platform));
}

} // namespace

QList<SocialPlatform> SocialPlatforms::allCases()
{
    QList<SocialPlatform> all;
    for (const auto &p : kPlatforms)
        all.append(p.platform);
    return all;
}

QList<SocialPlatform> SocialPlatforms::selectable()
{
    // A fixed list, not a filter of the table: x comes after linkedin here but before it in the
    // table, and threads and youtube are left out.
    return {SocialPlatform::facebook, SocialPlatform::instagram, SocialPlatform::linkedin, SocialPlatform::x,
            SocialPlatform::tiktok};
}

std::optional<SocialPlatform> SocialPlatforms::fromRaw(const QString &raw)
{
    for (const auto &p : kPlatforms) {
        // The comparison is case-sensitive, so "Facebook" matches no row; only "facebook" does.
        if (raw == QStringView(p.raw))
            return p.platform;
    }
    return std::nullopt;
}

QString rawValue(SocialPlatform platform)
{
    return QString::fromUtf16(info(platform).raw);
}
QString displayName(SocialPlatform platform)
{
    return QString::fromUtf16(info(platform).displayName);
}
QString symbolName(SocialPlatform platform)
{
    return QString::fromUtf16(info(platform).symbol);
}
int characterLimit(SocialPlatform platform)
{
    return info(platform).characterLimit;
}
QString colorHex(SocialPlatform platform)
{
    return QString::fromUtf16(info(platform).colorHex);
}
QColor color(SocialPlatform platform)
{
    return Color::fromHex(colorHex(platform));
}

} // namespace vesko
