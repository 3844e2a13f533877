/*
 * Builds a brand suggestion only from what a website snapshot holds: colours are picked from its
 * colour list by a saturation test, fonts by their position, and the project name, summary and
 * tagline from the title and meta description. Each field has a fixed fallback, so an empty
 * snapshot still yields a complete suggestion.
 */
#include "ui/designsystem/ColorsOnlySuggestion.h"

#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "ui/common/TypedText.h"

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Parses the hex string as 0xRRGGBB and calls it neutral when the spread between channels is under
// 12 % of the largest channel: "808080" gives 0/128, which is neutral; "1F1B16" gives 9/31 ≈ 0.29,
// which is not. A string that does not parse counts as black, which is neutral.
bool isNeutral(const QString &hex)
{
    bool ok = false;
    const uint value = hex.left(16).toUInt(&ok, 16);
    const uint rgb = ok ? value : 0;
    const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    const int largest = std::max({r, g, b}), smallest = std::min({r, g, b});
    return largest == 0 || double(largest - smallest) / largest < 0.12;
}

std::optional<QString> firstOf(const QStringList &colors, const std::function<bool(const QString &)> &accept)
{
    const auto found = std::find_if(colors.begin(), colors.end(), accept);
    return found == colors.end() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace

QString projectNameFromTitle(const QString &title)
{
    qsizetype cut = title.size();
    // The name ends at the earliest of these separators, so "Acme – Outils | Accueil" gives
    // "Acme". A hyphen inside a name also cuts it.
    for (const char16_t stop : {u'|', char16_t(0x2013), char16_t(0x2014), u'-', u':'}) {
        const qsizetype at = title.indexOf(QChar(stop));
        if (at >= 0)
            cut = std::min(cut, at);
    }
    return trimmedOfSpacesAndTabs(title.left(cut));
}

BrandSuggestion colorsOnlySuggestion(const WebsiteSnapshot &snapshot)
{
    const QStringList &colors = snapshot.colors;
    BrandSuggestion s;
    if (snapshot.themeColor)
        s.primaryColor = *snapshot.themeColor;
    else
        s.primaryColor = firstOf(colors, [](const QString &c) {
                             return !isNeutral(c);
                         }).value_or(colors.isEmpty() ? u"1F1B16"_s : colors.first());
    const QString primary = s.primaryColor;
    // The secondary prefers a non-neutral colour other than the primary, then any other colour,
    // then the ink fallback. The accent falls back to the secondary, so the two can be equal.
    s.secondaryColor = firstOf(colors, [&](const QString &c) {
                           return c != primary && !isNeutral(c);
                       }).value_or(firstOf(colors, [&](const QString &c) {
                                       return c != primary;
                                   }).value_or(u"1F1B16"_s));
    const QString secondary = s.secondaryColor;
    s.accentColor = firstOf(colors, [&](const QString &c) {
                        return c != primary && c != secondary && !isNeutral(c);
                    }).value_or(secondary);
    s.backgroundColor = firstOf(colors, isNeutral).value_or(u"FFFFFF"_s);

    const QStringList &fonts = snapshot.fonts;
    s.headlineFont = fonts.isEmpty() ? u"SF Pro Display"_s : fonts.first();
    s.bodyFont = fonts.size() >= 2 ? fonts.at(1) : fonts.isEmpty() ? u"SF Pro Text"_s : fonts.first();

    s.projectName = projectNameFromTitle(snapshot.title);
    s.summary = snapshot.metaDescription;
    s.tagline = snapshot.metaDescription.isEmpty() ? snapshot.title : snapshot.metaDescription;
    return s;
}

} // namespace vesko
