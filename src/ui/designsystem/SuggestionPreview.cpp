/*
 * Shows a brand suggestion inside a card. Four colour swatches come first, with the headline and
 * body font names beside them. Below them are the tagline, tone and hashtags, as wrapping labels
 * that hide when empty. `setSuggestion` pushes the suggestion into these widgets. Only when the
 * suggestion differs from the previous one does it stagger an entrance of the swatches. `restyle`
 * recolours the labels on each theme change, and the text getters read back only what is shown.
 */
#include "ui/designsystem/SuggestionPreview.h"

#include "model/Color.h"
#include "model/HexColor.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A square of the colour in `hex` with its code printed underneath. `hex` is written from outside
// and read by `swatchLabels`.
class PreviewSwatch : public QWidget {
public:
    QString hex;
    // 46 for the square, 4 of gap and 12 for the code gives 62.
    PreviewSwatch() { setFixedSize(46, 46 + 4 + 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Color::fromHex(hex));
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        // The half-pixel offset puts the 1-pixel pen on the pixel grid, and the side of 45 keeps
        // the stroke within 46.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 45, 45), 8, 8);
        painter.setFont(Theme::monospacedFont(9));
        painter.setPen(themeColor(ColorToken::inkMuted));
        // The code row starts at 50, which is the square plus the gap.
        painter.drawText(QRectF(0, 50, 46, 12), Qt::AlignCenter, u"#"_s + hex);
    }
};

} // namespace

SuggestionPreview::SuggestionPreview(QWidget *parent)
    : CardFrame(14, false, parent)
{
    contentLayout()->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_swatches = new QWidget;
    auto *swatches = new QHBoxLayout(m_swatches);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(8);
    // `setSuggestion` and `swatchLabels` take these four as the direct children of `m_swatches`,
    // in this order.
    for (int i = 0; i < 4; ++i)
        swatches->addWidget(new PreviewSwatch);
    row->addWidget(m_swatches);
    auto *fonts = new QVBoxLayout;
    fonts->setContentsMargins(6, 0, 0, 0);
    fonts->setSpacing(3);
    m_headline = new QLabel;
    m_headline->setFont(Theme::systemFont(13, QFont::Bold));
    m_body = new QLabel;
    m_body->setFont(Theme::systemFont(11));
    // The stretches above and below centre the two font names vertically against the swatches.
    fonts->addStretch();
    fonts->addWidget(m_headline);
    fonts->addWidget(m_body);
    fonts->addStretch();
    // Stretch 1 gives the font column whatever width the swatches leave.
    row->addLayout(fonts, 1);
    contentLayout()->addLayout(row);
    m_tagline = new QLabel;
    m_tagline->setFont(Theme::systemFont(12, QFont::Medium));
    m_tagline->setWordWrap(true);
    m_tone = new QLabel;
    m_tone->setFont(Theme::systemFont(11));
    m_tone->setWordWrap(true);
    m_hashtags = new QLabel;
    m_hashtags->setFont(Theme::font(FontToken::appKicker));
    m_hashtags->setWordWrap(true);
    contentLayout()->addWidget(m_tagline);
    contentLayout()->addWidget(m_tone);
    contentLayout()->addWidget(m_hashtags);
    connect(&Theme::instance(), &Theme::changed, this, &SuggestionPreview::restyle);
    restyle();
}

QString SuggestionPreview::hashtagLine(const QStringList &hashtags)
{
    QStringList shown;
    // `tag` is a copy, so every '#' is removed before exactly one is prefixed: both "##beaute" and
    // "beaute#" become "#beaute", and an empty tag becomes "#".
    for (QString tag : hashtags)
        shown.append(u"#"_s + tag.remove(u'#'));
    // The tags are joined with two spaces.
    return shown.join(u"  "_s);
}

void SuggestionPreview::setSuggestion(const BrandSuggestion &suggestion)
{
    // The comparison is made before the assignment, so `changed` reflects the previous suggestion.
    const bool changed = !(m_suggestion == suggestion);
    m_suggestion = suggestion;
    // The order here matches the swatch order: primary, secondary, accent, background.
    const QStringList colors{suggestion.primaryColor, suggestion.secondaryColor, suggestion.accentColor,
                             suggestion.backgroundColor};
    const QList<QWidget *> swatches = m_swatches->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The loop is bounded both by 4 and by the number of swatches actually found.
    for (int i = 0; i < 4 && i < swatches.size(); ++i) {
        static_cast<PreviewSwatch *>(swatches[i])->hex = normalizeHexColor(colors[i]);
        swatches[i]->update();
        // A new suggestion: the swatches grow from 90 % one after the other, 0.05 s apart.
        if (changed) {
            QWidget *swatch = swatches[i];
            // The delays are 0, 50, 100 and 150 ms. Using the swatch as the timer's context means
            // the call is dropped if the swatch is destroyed first.
            QTimer::singleShot(50 * i, swatch, [swatch] { enterAsOne(swatch, {1, 0, 0.9}, Spring::gentle); });
        }
    }
    m_headline->setText(suggestion.headlineFont);
    m_body->setText(suggestion.bodyFont);
    m_tagline->setText(suggestion.tagline);
    // Empty texts hide their label, which the getters below then report as empty.
    m_tagline->setVisible(!suggestion.tagline.isEmpty());
    m_tone->setText(suggestion.toneOfVoice);
    m_tone->setVisible(!suggestion.toneOfVoice.isEmpty());
    m_hashtags->setText(hashtagLine(suggestion.hashtags));
    m_hashtags->setVisible(!suggestion.hashtags.isEmpty());
}

QStringList SuggestionPreview::swatchLabels() const
{
    QStringList labels;
    for (QWidget *w : m_swatches->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        labels.append(u"#"_s + static_cast<PreviewSwatch *>(w)->hex);
    return labels;
}

QString SuggestionPreview::taglineText() const
{
    // `isHidden` reflects only this label's own flag, so the getters still work while the card
    // itself is not on screen.
    return m_tagline->isHidden() ? QString() : m_tagline->text();
}
QString SuggestionPreview::toneText() const
{
    return m_tone->isHidden() ? QString() : m_tone->text();
}
QString SuggestionPreview::hashtagsText() const
{
    return m_hashtags->isHidden() ? QString() : m_hashtags->text();
}

void SuggestionPreview::restyle()
{
    // QLabel draws its text in the palette's WindowText colour.
    const auto tint = [](QLabel *label, QColor color) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    };
    tint(m_headline, themeColor(ColorToken::ink));
    tint(m_body, themeColor(ColorToken::inkMuted));
    tint(m_tagline, themeColor(ColorToken::ink));
    tint(m_tone, themeColor(ColorToken::inkMuted));
    tint(m_hashtags, themeColor(ColorToken::brand));
    // The swatches draw their border and code in theme colours, so they need a repaint too.
    m_swatches->update();
}

} // namespace vesko
