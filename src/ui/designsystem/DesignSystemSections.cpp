// The cards of the design-system page that edit the kit's identity and words: logos, colours, typography, the
// preview, visual direction, voice, messages and hashtags, and the page's refresh from the store.
#include "ui/designsystem/DesignSystemPage.h"

#include "model/BrandKit.h"
#include "model/Color.h"
#include "model/Project.h"
#include "ui/designsystem/BrandKitRules.h"
#include "ui/designsystem/BrandPreview.h"
#include "ui/designsystem/BrandPreviewSquare.h"
#include "ui/designsystem/ColorSwatch.h"
#include "ui/designsystem/ContrastRow.h"
#include "ui/designsystem/DSCard.h"
#include "ui/designsystem/FontField.h"
#include "ui/designsystem/LabeledEditor.h"
#include "ui/designsystem/ListEditors.h"
#include "ui/designsystem/LogoSlot.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The round "+" that adds a colour to the extended palette.
class DesignSectionsAddColor : public QAbstractButton {
public:
    // Fixed at 26 by 26 because the painting below draws a 25-pixel circle and a cross centred on
    // 13; the accessible name is how the button is found by name.
    DesignSectionsAddColor()
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Ajouter une couleur"_s);
    }

protected:
    // Both the circle and the cross are drawn half a pixel in, so the 1-pixel outline falls on
    // whole pixels; the cross runs from 8.5 to 17.5, centred on 13 both ways.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.setBrush(themeColor(ColorToken::canvas));
        painter.drawEllipse(QRectF(0.5, 0.5, 25, 25));
        painter.setPen(QPen(themeColor(ColorToken::ink), 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
        painter.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
    }
};

// One segment of the emoji choice.
class DesignSectionsSegment : public QAbstractButton {
public:
    // Checkable so the emoji button group can show the stored choice; the minimum height keeps the
    // 26-pixel look even with a small font.
    explicit DesignSectionsSegment(const QString &text)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::systemFont(12, QFont::Medium));
        setMinimumHeight(26);
    }

protected:
    // Only a checked segment gets the raised rounded box, and its text is drawn in ink; an
    // unchecked one is bare text in the muted ink.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(QPen(themeColor(ColorToken::line), 1));
            painter.setBrush(themeColor(ColorToken::surfaceRaised));
            painter.drawRoundedRect(box, 6, 6);
        }
        painter.setPen(isChecked() ? themeColor(ColorToken::ink) : themeColor(ColorToken::inkMuted));
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

// What the specimen shows: its lines and their fonts; empty before its first fill.
QString designSectionsSpecimenKey(const QLabel *headline, const QLabel *body, const QLabel *accent)
{
    // An empty headline means refresh has not filled the specimen yet, and the empty key tells
    // refresh not to animate. Otherwise each label adds its text, its font as a string, and "-"
    // when hidden or "+" when shown, so showing or hiding the accent line also changes the key.
    if (headline->text().isEmpty())
        return {};
    QStringList parts;
    for (const QLabel *label : {headline, body, accent})
        parts << label->text() << label->font().toString() << (label->isHidden() ? u"-"_s : u"+"_s);
    return parts.join(u'\n');
}

// The rounded canvas the typography specimen stands on.
class DesignSectionsSpecimen : public QWidget {
protected:
    // Paints only the rounded canvas behind the labels; the labels are children and draw their own
    // text on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::canvas));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The position in this list is the emoji button's id and the index refresh looks up, so it must
// keep the order of the segment labels in buildVoice.
const QStringList &designSectionsEmojiValues()
{
    static const QStringList values{u"none"_s, u"light"_s, u"rich"_s};
    return values;
}

// The colour goes into the label's palette, not the theme, so a label coloured here must be
// coloured again when the theme changes.
void designSectionsSetColor(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Creates a wrapping plain-text label in the muted ink.
QLabel *designSectionsMuted(const QString &text, const QFont &font)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    designSectionsSetColor(label, themeColor(ColorToken::inkMuted));
    // Passing the label as the context object ends this connection when the label is destroyed,
    // and each theme change re-applies the muted ink.
    QObject::connect(&Theme::instance(), &Theme::changed, label,
                     [label] { designSectionsSetColor(label, themeColor(ColorToken::inkMuted)); });
    return label;
}

} // namespace

// Builds the three logo slots; a slot's index, 0 to 2, selects main logo, dark-background logo or
// symbol both here and in refresh.
DSCard *DesignSystemPage::buildLogos()
{
    DSCard *card = addCard(u"Logos"_s, u"seal"_s);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    const QStringList titles{u"Principal"_s, u"Sur fond sombre"_s, u"Symbole"_s};
    for (int i = 0; i < titles.size(); ++i) {
        auto *slot = new LogoSlot(titles.at(i));
        m_logos.append(slot);
        row->addWidget(slot, 1);
        // The index is captured by value so each slot's bytes go to its own slot in takeLogo.
        connect(slot, &LogoSlot::taken, this, [this, i](const QByteArray &bytes) { takeLogo(i, bytes); });
        // A refused file never reaches the store; the slot's message goes straight into this card.
        connect(slot, &LogoSlot::refused, card, &DSCard::showMessage);
        // Clearing a slot writes std::nullopt into the matching kit field; a store refusal shows
        // in the card like any other write.
        connect(slot, &LogoSlot::removeRequested, this, [this, i, card] {
            write(card, [i](Project &, BrandKit &kit) {
                if (i == 0)
                    kit.setLogoData(std::nullopt);
                else if (i == 1)
                    kit.setLogoDarkData(std::nullopt);
                else
                    kit.setSymbolData(std::nullopt);
            });
        });
    }
    card->contentLayout()->addLayout(row);
    return card;
}

// Builds the four main swatches, the extended palette row with its add button, and the contrast
// row.
DSCard *DesignSystemPage::buildColors()
{
    DSCard *card = addCard(u"Couleurs"_s, u"paintpalette"_s);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const QStringList roles{u"Principale"_s, u"Secondaire"_s, u"Accent"_s, u"Fond"_s};
    using Setter = void (BrandKit::*)(const QString &);
    // Same order as the roles above and as the colours refresh hands to the swatches, so swatch i
    // writes and shows the same field.
    const QList<Setter> setters{&BrandKit::setPrimaryColorHex, &BrandKit::setSecondaryColorHex,
                                &BrandKit::setAccentColorHex, &BrandKit::setBackgroundColorHex};
    for (int i = 0; i < roles.size(); ++i) {
        auto *swatch = new ColorSwatch(roles.at(i), QString());
        m_swatches.append(swatch);
        row->addWidget(swatch, 1);
        const Setter set = setters.at(i);
        // The setter is captured as a member pointer and called on the kit inside write, so each
        // swatch edit goes through the same refusal handling.
        connect(swatch, &ColorSwatch::colorEdited, this, [this, card, set](const QString &hex) {
            write(card, [set, &hex](Project &, BrandKit &kit) { (kit.*set)(hex); });
        });
    }
    column->addLayout(row);

    m_paletteRow = new QWidget;
    auto *palette = new QHBoxLayout(m_paletteRow);
    palette->setContentsMargins(0, 0, 0, 0);
    palette->setSpacing(8);
    palette->addWidget(designSectionsMuted(u"PALETTE ÉTENDUE"_s, Theme::font(FontToken::appKicker)));
    m_addColor = new DesignSectionsAddColor;
    connect(m_addColor, &QAbstractButton::clicked, this, &DesignSystemPage::addExtraColor);
    palette->addWidget(m_addColor);
    palette->addStretch(1);
    column->addWidget(m_paletteRow);

    // These values show until the first refresh, which sets the kit's background, text and accent
    // colours.
    m_contrast = new ContrastRow(u"FFFFFF"_s, std::nullopt, u"000000"_s);
    column->addWidget(m_contrast);
    card->contentLayout()->addLayout(column);
    return card;
}

// A new extra colour starts as a copy of the current accent colour. When
// BrandKitRules::canAddExtraColor refuses the list, the change returns before setting anything.
void DesignSystemPage::addExtraColor()
{
    write(card(u"Couleurs"_s), [](Project &, BrandKit &kit) {
        QStringList colours = kit.extraColorsHex();
        if (!BrandKitRules::canAddExtraColor(colours))
            return;
        colours.append(kit.accentColorHex());
        kit.setExtraColorsHex(colours);
    });
}

// The kit's list changes only when BrandKitRules::removeExtraColorAt reports success for that
// index.
void DesignSystemPage::removeExtraColor(qsizetype index)
{
    write(card(u"Couleurs"_s), [index](Project &, BrandKit &kit) {
        QStringList colours = kit.extraColorsHex();
        if (BrandKitRules::removeExtraColorAt(colours, index))
            kit.setExtraColorsHex(colours);
    });
}

// Builds the three font fields and the specimen; the specimen's labels start empty and refresh
// fills them.
DSCard *DesignSystemPage::buildTypography()
{
    DSCard *card = addCard(u"Typographies"_s, u"textformat"_s);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const QStringList roles{u"Titres"_s, u"Texte"_s, u"Accent"_s};
    using Setter = void (BrandKit::*)(const QString &);
    // Same order as the roles, so field i writes the headline, body or accent font.
    const QList<Setter> setters{&BrandKit::setHeadlineFont, &BrandKit::setBodyFont, &BrandKit::setAccentFont};
    for (int i = 0; i < roles.size(); ++i) {
        // Only the third field, the accent, gets true as its last argument.
        auto *field = new FontField(roles.at(i), QString(), i == 2);
        m_fonts.append(field);
        row->addWidget(field, 1);
        const Setter set = setters.at(i);
        connect(field, &FontField::familyEdited, this, [this, card, set](const QString &family) {
            write(card, [set, &family](Project &, BrandKit &kit) { (kit.*set)(family); });
        });
    }
    column->addLayout(row);
    auto *specimen = new DesignSectionsSpecimen;
    auto *lines = new QVBoxLayout(specimen);
    lines->setContentsMargins(14, 14, 14, 14);
    lines->setSpacing(6);
    m_specimenHeadline = new QLabel;
    m_specimenBody = new QLabel;
    m_specimenAccent = new QLabel;
    for (QLabel *label : {m_specimenHeadline, m_specimenBody, m_specimenAccent}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    column->addWidget(specimen);
    card->contentLayout()->addLayout(column);
    return card;
}

// Uses isHidden rather than isVisible, so the accent line is counted by its own state even when
// the page is not on screen; it is left out when the kit has no accent font.
QStringList DesignSystemPage::specimenLines() const
{
    QStringList lines{m_specimenHeadline->text(), m_specimenBody->text()};
    if (!m_specimenAccent->isHidden())
        lines.append(m_specimenAccent->text());
    return lines;
}

// The square starts empty; the page draws it through schedulePreview.
DSCard *DesignSystemPage::buildPreview()
{
    DSCard *card = addCard(u"Aperçu d'un visuel"_s, u"photo.on.rectangle"_s);
    m_previewSquare = new BrandPreviewSquare;
    card->contentLayout()->addWidget(m_previewSquare);
    return card;
}

// Adds two labelled editors whose accessible names equal their labels, so labeledEditor can find
// them.
DSCard *DesignSystemPage::buildDirection()
{
    DSCard *card = addCard(u"Direction visuelle"_s, u"camera.aperture"_s);
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    auto *style = new LabeledEditor(u"Style des images"_s, QString(),
                                    u"Soft studio light, pastel backgrounds, close-up product shots…"_s);
    auto *avoid = new LabeledEditor(u"À éviter"_s, QString(), u"Stock photos, faces, cluttered backgrounds…"_s);
    style->setAccessibleName(u"Style des images"_s);
    avoid->setAccessibleName(u"À éviter"_s);
    // refresh fills m_editors by position: image style at 0 and things to avoid at 1, so this card
    // must be built before the voice card.
    m_editors << style << avoid;
    connect(style, &LabeledEditor::textEdited, this, [this, card](const QString &text) {
        write(card, [&text](Project &, BrandKit &kit) { kit.setImageStyle(text); });
    });
    connect(avoid, &LabeledEditor::textEdited, this, [this, card](const QString &text) {
        write(card, [&text](Project &, BrandKit &kit) { kit.setVisualDont(text); });
    });
    column->addWidget(style);
    column->addWidget(avoid);
    column->addWidget(designSectionsMuted(u"Utilisé pour chaque image générée par l'IA."_s, Theme::systemFont(11)));
    card->contentLayout()->addLayout(column);
    return card;
}

// Builds the tone and audience editors, the say and avoid lists, the vocabulary and banned-word
// chips, and the emoji choice.
DSCard *DesignSystemPage::buildVoice()
{
    DSCard *card = addCard(u"Voix de la marque"_s, u"quote.bubble"_s);
    auto *column = new QVBoxLayout;
    column->setSpacing(14);

    auto *editors = new QHBoxLayout;
    editors->setSpacing(14);
    auto *tone = new LabeledEditor(u"Ton"_s, QString(), u"Chaleureux, direct, sans jargon."_s);
    auto *audience = new LabeledEditor(u"Audience"_s, QString(), u"Qui lit ces publications ?"_s);
    tone->setAccessibleName(u"Ton"_s);
    audience->setAccessibleName(u"Audience"_s);
    // Positions 2 and 3 of m_editors, which refresh fills with tone and audience.
    m_editors << tone << audience;
    connect(tone, &LabeledEditor::textEdited, this, [this, card](const QString &text) {
        write(card, [&text](Project &, BrandKit &kit) { kit.setToneOfVoice(text); });
    });
    connect(audience, &LabeledEditor::textEdited, this, [this, card](const QString &text) {
        write(card, [&text](Project &, BrandKit &kit) { kit.setAudienceDescription(text); });
    });
    editors->addWidget(tone, 1, Qt::AlignTop);
    editors->addWidget(audience, 1, Qt::AlignTop);
    column->addLayout(editors);

    const QColor red = StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
    auto *lists = new QHBoxLayout;
    lists->setSpacing(14);
    auto *saying = new StringListEditor(u"On dit"_s, u"checkmark.circle.fill"_s, themeColor(ColorToken::success), {},
                                        u"Tutoyer, parler bénéfices…"_s, false);
    auto *avoiding = new StringListEditor(u"On évite"_s, u"xmark.circle.fill"_s, red, {}, u"Promesses exagérées…"_s,
                                          false);
    saying->setAccessibleName(u"On dit"_s);
    avoiding->setAccessibleName(u"On évite"_s);
    // The first two entries of m_lists; refresh pairs them with voiceDo and voiceDont.
    m_lists << saying << avoiding;
    connect(saying, &StringListEditor::itemsEdited, this, [this, card](const QStringList &items) {
        write(card, [&items](Project &, BrandKit &kit) { kit.setVoiceDo(items); });
    });
    connect(avoiding, &StringListEditor::itemsEdited, this, [this, card](const QStringList &items) {
        write(card, [&items](Project &, BrandKit &kit) { kit.setVoiceDont(items); });
    });
    lists->addWidget(saying, 1, Qt::AlignTop);
    lists->addWidget(avoiding, 1, Qt::AlignTop);
    column->addLayout(lists);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(14);
    auto *vocabulary = new ChipListEditor(u"Vocabulaire"_s, {}, u"rendez-vous en ligne"_s,
                                          themeColor(ColorToken::brand), QString());
    auto *banned = new ChipListEditor(u"Mots interdits"_s, {}, u"révolutionnaire"_s, red, QString());
    vocabulary->setAccessibleName(u"Vocabulaire"_s);
    banned->setAccessibleName(u"Mots interdits"_s);
    // Positions 0 and 1 of m_chips, which refresh fills with keywords and banned words; the
    // hashtags editor comes third.
    m_chips << vocabulary << banned;
    connect(vocabulary, &ChipListEditor::itemsEdited, this, [this, card](const QStringList &items) {
        write(card, [&items](Project &, BrandKit &kit) { kit.setKeywords(items); });
    });
    connect(banned, &ChipListEditor::itemsEdited, this, [this, card](const QStringList &items) {
        write(card, [&items](Project &, BrandKit &kit) { kit.setBannedWords(items); });
    });
    chips->addWidget(vocabulary, 1, Qt::AlignTop);
    chips->addWidget(banned, 1, Qt::AlignTop);
    column->addLayout(chips);

    auto *emoji = new QHBoxLayout;
    emoji->setSpacing(10);
    emoji->addWidget(designSectionsMuted(u"EMOJIS"_s, Theme::font(FontToken::appKicker)));
    auto *segments = new QWidget;
    segments->setFixedWidth(320);
    segments->setAccessibleName(u"Emojis"_s);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    m_emoji = new QButtonGroup(this);
    // Not exclusive, so refresh can uncheck every segment when the stored style is none of the
    // three values; an exclusive group does not let its checked button be unchecked by
    // setChecked(false).
    m_emoji->setExclusive(false);
    const QStringList labels{u"Aucun"_s, u"Avec parcimonie"_s, u"Généreux"_s};
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new DesignSectionsSegment(labels.at(i));
        m_emoji->addButton(segment, i);
        segmentRow->addWidget(segment, 1);
    }
    // The clicked id picks the value from the list above; a click can toggle a checked segment
    // off, so refresh follows to check again exactly the segment that matches what the store now
    // holds.
    connect(m_emoji, &QButtonGroup::idClicked, this, [this, card](int id) {
        const QString value = designSectionsEmojiValues().value(id);
        write(card, [&value](Project &, BrandKit &kit) { kit.setEmojiStyle(value); });
        refresh();
    });
    emoji->addWidget(segments);
    emoji->addStretch(1);
    column->addLayout(emoji);
    card->contentLayout()->addLayout(column);
    return card;
}

// The buttons come in the order they were added, which is also their ids 0 to 2.
QList<QAbstractButton *> DesignSystemPage::emojiButtons() const
{
    return m_emoji->buttons();
}

// Builds the four message lists from the specs below, two per row.
DSCard *DesignSystemPage::buildMessages()
{
    DSCard *card = addCard(u"Messages"_s, u"megaphone"_s);
    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    struct Spec {
        QString title;
        QString symbol;
        QColor tint;
        QString placeholder;
        bool multiline;
        void (BrandKit::*set)(const QStringList &);
    };
    const QColor brand = themeColor(ColorToken::brand);
    const QColor orange = StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme());
    // Order matters: refresh feeds m_lists by position with slogans, calls to action, value props
    // and promo texts right after the two voice lists.
    const QList<Spec> specs{
        {u"Slogans"_s, u"sparkle"_s, brand, u"Ton agenda se remplit tout seul"_s, false, &BrandKit::setSlogans},
        {u"Appels à l'action"_s, u"hand.tap"_s, brand, u"Essai gratuit 14 jours"_s, false, &BrandKit::setCallsToAction},
        {u"Arguments clés"_s, u"star.fill"_s, orange, u"Moins d'absences grâce aux rappels"_s, false,
         &BrandKit::setValueProps},
        {u"Textes promotionnels"_s, u"text.quote"_s, brand, u"Un texte prêt à publier…"_s, true,
         &BrandKit::setPromoTexts},
    };
    QHBoxLayout *row = nullptr;
    for (qsizetype i = 0; i < specs.size(); ++i) {
        // Each even index starts a new row, so the four specs make two rows of two; row is never
        // null when used because index 0 is even.
        if (i % 2 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(14);
            column->addLayout(row);
        }
        const Spec &spec = specs.at(i);
        auto *editor = new StringListEditor(spec.title, spec.symbol, spec.tint, {}, spec.placeholder, spec.multiline);
        editor->setAccessibleName(spec.title);
        m_lists << editor;
        const auto set = spec.set;
        connect(editor, &StringListEditor::itemsEdited, this, [this, card, set](const QStringList &items) {
            write(card, [set, &items](Project &, BrandKit &kit) { (kit.*set)(items); });
        });
        row->addWidget(editor, 1, Qt::AlignTop);
    }
    card->contentLayout()->addLayout(column);
    return card;
}

// A single chip editor; its last argument is "#", whereas the voice chip editors get an empty
// string.
DSCard *DesignSystemPage::buildHashtags()
{
    DSCard *card = addCard(u"Hashtags"_s, u"number"_s);
    auto *hashtags = new ChipListEditor(QString(), {}, u"petalcourt"_s, themeColor(ColorToken::brand), u"#"_s);
    hashtags->setAccessibleName(u"Hashtags"_s);
    m_chips << hashtags;
    connect(hashtags, &ChipListEditor::itemsEdited, this, [this, card](const QStringList &items) {
        write(card, [&items](Project &, BrandKit &kit) { kit.setHashtags(items); });
    });
    card->contentLayout()->addWidget(hashtags);
    return card;
}

// Matches by accessible name, which each editor was given equal to its title.
StringListEditor *DesignSystemPage::listEditor(const QString &title) const
{
    return firstNamed(m_lists, title, &QWidget::accessibleName);
}

ChipListEditor *DesignSystemPage::chipEditor(const QString &title) const
{
    return firstNamed(m_chips, title, &QWidget::accessibleName);
}

LabeledEditor *DesignSystemPage::labeledEditor(const QString &label) const
{
    return firstNamed(m_editors, label, &QWidget::accessibleName);
}

// Copies everything the store holds into the controls; it returns early and disables the whole
// page when the project or its kit no longer exists.
void DesignSystemPage::refresh()
{
    const Project *project = this->project();
    const BrandKit *kit = this->kit();
    if (!project || !kit) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    m_banner->update();
    refreshAICard();

    // Slot order is main logo, dark-background logo and symbol, as built in buildLogos.
    m_logos.at(0)->setData(kit->logoData());
    m_logos.at(1)->setData(kit->logoDarkData());
    m_logos.at(2)->setData(kit->symbolData());
    // The dark-background slot stands on a fixed colour, the symbol on the primary colour at 15 %
    // opacity, and the main logo on the theme canvas.
    m_logos.at(1)->setBackground(Color::fromHex(u"141210"));
    m_logos.at(2)->setBackground(withOpacity(Color::fromHex(kit->primaryColorHex()), 0.15));
    m_logos.at(0)->setBackground(themeColor(ColorToken::canvas));

    const QStringList colours{kit->primaryColorHex(), kit->secondaryColorHex(), kit->accentColorHex(),
                              kit->backgroundColorHex()};
    // Four swatches, four colours, in the setter order of buildColors.
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches.at(i)->setHex(colours.at(i));
    const QStringList extra = kit->extraColorsHex();
    auto *paletteLayout = static_cast<QHBoxLayout *>(m_paletteRow->layout());
    // Surplus mini swatches are removed from the end only, so the mini at position i always has
    // index i.
    while (m_minis.size() > extra.size())
        delete m_minis.takeLast();
    // A new mini's index is the current count, captured once; because minis are only added or
    // removed at the end, that captured index stays right. With two extras and none shown, minis
    // get indexes 0 and 1.
    while (m_minis.size() < extra.size()) {
        const qsizetype index = m_minis.size();
        auto *mini = new MiniSwatch(QString());
        DSCard *card = this->card(u"Couleurs"_s);
        connect(mini, &MiniSwatch::colorEdited, this, [this, card, index](const QString &hex) {
            // The extra colour at that index is replaced only when BrandKitRules::setExtraColorAt
            // accepts it.
            write(card, [index, &hex](Project &, BrandKit &kit) {
                QStringList colours = kit.extraColorsHex();
                if (BrandKitRules::setExtraColorAt(colours, index, hex))
                    kit.setExtraColorsHex(colours);
            });
        });
        connect(mini, &MiniSwatch::deleteRequested, this, [this, index] { removeExtraColor(index); });
        // Position 0 of the row is the "PALETTE ÉTENDUE" label, so mini i goes to 1 + i, ahead of
        // the add button: with two extras, the minis sit at 1 and 2 and the add button at 3.
        paletteLayout->insertWidget(int(1 + index), mini);
        m_minis.append(mini);
    }
    for (qsizetype i = 0; i < extra.size(); ++i)
        m_minis.at(i)->setHex(BrandKitRules::extraColorAt(extra, i));
    // The add button hides once BrandKitRules::canAddExtraColor refuses the current list.
    m_addColor->setVisible(BrandKitRules::canAddExtraColor(extra));
    // An empty text colour reaches the contrast row as std::nullopt.
    const std::optional<QString> text = kit->textColorHex().isEmpty() ? std::nullopt
                                                                      : std::optional<QString>(kit->textColorHex());
    m_contrast->setColors(kit->backgroundColorHex(), text, kit->accentColorHex());

    m_fonts.at(0)->setFamily(kit->headlineFont());
    m_fonts.at(1)->setFamily(kit->bodyFont());
    m_fonts.at(2)->setFamily(kit->accentFont());
    const QStringList slogans = kit->slogans();
    const QStringList values = kit->valueProps();
    const QStringList actions = kit->callsToAction();
    // The key is taken before the specimen is changed, so it can be compared with the key
    // afterwards.
    const QString specimenBefore = designSectionsSpecimenKey(m_specimenHeadline, m_specimenBody, m_specimenAccent);
    // Without slogans, the headline falls back to the project's name; the body and accent lines
    // fall back to the first value prop and call to action, or to fixed sample text.
    m_specimenHeadline->setText(slogans.isEmpty() ? project->name() : slogans.first());
    m_specimenHeadline->setFont(BrandKitRules::brandFont(kit->headlineFont(), 28, QFont::Bold));
    designSectionsSetColor(m_specimenHeadline, themeColor(ColorToken::ink));
    m_specimenBody->setText(values.isEmpty() ? u"Le texte courant de tes publications s'affiche dans cette police."_s
                                             : values.first());
    m_specimenBody->setFont(BrandKitRules::brandFont(kit->bodyFont(), 14, QFont::Normal));
    designSectionsSetColor(m_specimenBody, themeColor(ColorToken::inkMuted));
    // The accent line shows only when the kit has an accent font, and that shown or hidden state
    // is part of the specimen key.
    m_specimenAccent->setVisible(!kit->accentFont().isEmpty());
    m_specimenAccent->setText(actions.isEmpty() ? u"+37 %"_s : actions.first());
    m_specimenAccent->setFont(BrandKitRules::brandFont(kit->accentFont(), 18, QFont::DemiBold));
    designSectionsSetColor(m_specimenAccent, Color::fromHex(kit->accentColorHex()));
    // A specimen whose fonts or lines changed springs into its new look.
    if (!m_specimenHeadline->text().isEmpty() && !specimenBefore.isEmpty()
        && specimenBefore != designSectionsSpecimenKey(m_specimenHeadline, m_specimenBody, m_specimenAccent))
        enterWithSpring(m_specimenHeadline->parentWidget(), {0.4, 0, 0.98}, Spring::gentle);

    // Positions follow the build order: image style and things to avoid from the direction card,
    // then tone and audience from the voice card.
    m_editors.at(0)->setText(kit->imageStyle());
    m_editors.at(1)->setText(kit->visualDont());
    m_editors.at(2)->setText(kit->toneOfVoice());
    m_editors.at(3)->setText(kit->audienceDescription());
    // Six lists for six editors in m_lists, in build order: the voice pair, then the four message
    // lists.
    const QList<QStringList> lists{kit->voiceDo(), kit->voiceDont(), slogans, actions, values, kit->promoTexts()};
    for (qsizetype i = 0; i < m_lists.size(); ++i)
        m_lists.at(i)->setItems(lists.at(i));
    // Keywords, banned words and hashtags, in the order their chip editors were added.
    m_chips.at(0)->setItems(kit->keywords());
    m_chips.at(1)->setItems(kit->bannedWords());
    m_chips.at(2)->setItems(kit->hashtags());
    // An unknown or empty style gives -1, which matches no button id, so every segment ends
    // unchecked.
    const qsizetype emoji = designSectionsEmojiValues().indexOf(kit->emojiStyle());
    for (QAbstractButton *button : m_emoji->buttons())
        button->setChecked(m_emoji->id(button) == emoji);
    // Repaints each segment, since the segment draws its checked look itself.
    for (QAbstractButton *button : m_emoji->buttons())
        button->update();

    refreshCaptures();
    // The preview is rebuilt only after the page has appeared, and only when the signature built
    // from the project, the kit and m_logoSum differs from the last one stored in m_signature.
    if (m_appeared && BrandKitRules::previewSignature(*project, *kit, m_logoSum) != m_signature)
        schedulePreview();
}

} // namespace vesko
