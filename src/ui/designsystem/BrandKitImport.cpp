/*
 * Copies the suggestion into the kit field by field, skipping each value that is empty or, for
 * colours, fails holdsHexColor, so a sparse suggestion overwrites only what it carries. The
 * hashtags replace the whole list when any are suggested, and the project's summary and offering
 * are touched only while blank.
 */
#include "ui/designsystem/BrandKitImport.h"

#include "ai/BrandSuggestion.h"
#include "model/BrandKit.h"
#include "model/HexColor.h"
#include "model/Project.h"

namespace vesko {

namespace {

// The setter comes in as a member pointer so the four colour fields share one check. A colour that
// fails the check calls no setter at all.
void setColor(BrandKit &kit, void (BrandKit::*setter)(const QString &), const QString &suggested)
{
    if (holdsHexColor(suggested))
        (kit.*setter)(normalizeHexColor(suggested));
}

} // namespace

void applySuggestion(BrandKit &kit, const BrandSuggestion &suggestion)
{
    setColor(kit, &BrandKit::setPrimaryColorHex, suggestion.primaryColor);
    setColor(kit, &BrandKit::setSecondaryColorHex, suggestion.secondaryColor);
    setColor(kit, &BrandKit::setAccentColorHex, suggestion.accentColor);
    setColor(kit, &BrandKit::setBackgroundColorHex, suggestion.backgroundColor);
    if (!suggestion.headlineFont.isEmpty())
        kit.setHeadlineFont(suggestion.headlineFont);
    if (!suggestion.bodyFont.isEmpty())
        kit.setBodyFont(suggestion.bodyFont);
    if (!suggestion.toneOfVoice.isEmpty())
        kit.setToneOfVoice(suggestion.toneOfVoice);
    if (!suggestion.audience.isEmpty())
        kit.setAudienceDescription(suggestion.audience);
    if (!suggestion.hashtags.isEmpty()) {
        QStringList tags;
        // The tag is taken by value so remove() edits a copy. Every '#' goes, not only a leading
        // one: "#a#b" becomes "ab".
        for (QString tag : suggestion.hashtags)
            tags.append(tag.remove(u'#'));
        kit.setHashtags(tags);
    }
    if (Project *project = kit.project()) {
        if (project->summary().isEmpty())
            project->setSummary(suggestion.summary);
        if (project->offering().isEmpty())
            project->setOffering(suggestion.offering);
    }
}

} // namespace vesko
