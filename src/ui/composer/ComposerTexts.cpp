/*
 * Stores the post's title, common text and per-platform texts, and emits changed() after each
 * write, once the new state is in place. A platform's text is looked up in its own entries first
 * and falls back to the common text; editing the first selected platform also updates the common
 * text.
 */
#include "ui/composer/ComposerTexts.h"

namespace vesko {

void ComposerTexts::setTitle(const QString &title)
{
    m_title = title;
    Q_EMIT changed();
}

void ComposerTexts::setText(const QString &text)
{
    m_text = text;
    Q_EMIT changed();
}

void ComposerTexts::setVariantTexts(const Map &texts)
{
    m_variants = texts;
    Q_EMIT changed();
}

QString ComposerTexts::platformText(SocialPlatform platform) const
{
    const auto it = m_variants.constFind(platform);
    // An entry wins even when it is empty, so a cleared platform text does not fall back to the
    // common text.
    return it != m_variants.constEnd() ? *it : m_text;
}

bool ComposerTexts::hasText(SocialPlatform platform) const
{
    return !platformText(platform).trimmed().isEmpty();
}

void ComposerTexts::editPlatformText(SocialPlatform platform, const QString &text,
                                     const QList<SocialPlatform> &selected)
{
    m_variants.insert(platform, text);
    // Only the first selected platform mirrors its edit into the common text; editing any other
    // platform leaves the common text as it was.
    if (!selected.isEmpty() && selected.first() == platform)
        m_text = text;
    Q_EMIT changed();
}

void ComposerTexts::applyDraft(const PostDraft &draft, const QList<SocialPlatform> &platforms)
{
    m_title = draft.title;
    // Existing entries are not cleared, so platforms the draft does not name keep their texts. Raw
    // values that fromRaw does not recognise are skipped.
    for (const PostDraft::Variant &variant : draft.variants) {
        if (const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(variant.platform))
            m_variants.insert(*platform, variant.text);
    }
    // The entry read here may be one from before the draft. With no selected platforms, or no
    // entry for the first one, the common text is unchanged.
    if (!platforms.isEmpty() && m_variants.contains(platforms.first()))
        m_text = m_variants.value(platforms.first());
    Q_EMIT changed();
}

} // namespace vesko
