#pragma once
// The texts of a post being composed: its internal title, the common text, and the texts written for single
// platforms. A platform's text is its own entry when there is one (even empty), else the common text. The AI draft
// panel and the variant editor write here; the composer reads it to check and save. Emits changed() after every
// write.
#include "ai/PostDraft.h"
#include "model/SocialPlatform.h"

#include <QMap>
#include <QObject>

namespace vesko {

class ComposerTexts : public QObject {
    Q_OBJECT
public:
    using Map = QMap<SocialPlatform, QString>;

    explicit ComposerTexts(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    const QString &title() const { return m_title; }
    const QString &text() const { return m_text; }
    const Map &variantTexts() const { return m_variants; }
    void setTitle(const QString &title);
    void setText(const QString &text);
    void setVariantTexts(const Map &texts);

    QString platformText(SocialPlatform platform) const;
    // The platform's text, trimmed of white space and line ends, is not empty.
    bool hasText(SocialPlatform platform) const;
    // An edit of one platform's text (an emptied text stays as an empty entry); it is the common text too when the
    // platform is the first of `selected`.
    void editPlatformText(SocialPlatform platform, const QString &text, const QList<SocialPlatform> &selected);
    // A generated draft: the title replaced, the texts of the platforms it names (exact raw values only; a later
    // one for the same platform wins) replaced, the common text following the first platform's entry when there is
    // one. Hashtags are not added to the texts.
    void applyDraft(const PostDraft &draft, const QList<SocialPlatform> &platforms);

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QString m_text;
    Map m_variants;
};

} // namespace vesko
