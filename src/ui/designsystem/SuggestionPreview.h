#pragma once
// The suggestion an import produced, before it is applied: the four colours as swatches with their codes, the two
// font names, the tagline, the tone of voice and the hashtags. A pure view of its input.
#include "ai/BrandSuggestion.h"
#include "ui/theme/CardFrame.h"

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class SuggestionPreview : public CardFrame {
    Q_OBJECT
public:
    explicit SuggestionPreview(QWidget *parent = nullptr);

    void setSuggestion(const BrandSuggestion &suggestion);
    const BrandSuggestion &suggestion() const { return m_suggestion; }
    // "#beaute  #salon": every entry with exactly one "#".
    static QString hashtagLine(const QStringList &hashtags);
    // The four swatch labels, e.g. "#C2417F".
    QStringList swatchLabels() const;
    QString taglineText() const;
    QString toneText() const;
    QString hashtagsText() const;

private:
    void restyle();

    BrandSuggestion m_suggestion;
    QWidget *m_swatches;
    QLabel *m_headline;
    QLabel *m_body;
    QLabel *m_tagline;
    QLabel *m_tone;
    QLabel *m_hashtags;
};

} // namespace vesko
