/*
 * A window where the user names a new project, picks its emoji, colour, logo and profile, and
 * creates it. Field edits flow through signals into m_draft, and m_draft.name alone decides
 * whether "Créer" is enabled. createProject() reads the profile editor, hands the draft to the
 * static create(), which inserts the Project and its BrandKit, reports the event, passes the new
 * ID to the callback and closes. ColorDots draws the fixed swatches, plus the current colour when
 * it is not among them, and animates a ring from the old choice to the new one.
 */
#include "ui/projects/NewProjectSheet.h"

#include "backend/UsageEvents.h"
#include "model/BrandKit.h"
#include "model/Color.h"
#include "model/HexColor.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/common/FieldRow.h"
#include "ui/common/TypedText.h"
#include "ui/designsystem/BrandKitImport.h"
#include "ui/designsystem/LogoPickerView.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// With the eight swatches the row is 8 × 24 + 7 × 10 + 10 = 272 px wide.
constexpr int kDot = 24;
constexpr int kDotSpacing = 10;

} // namespace

const QStringList &NewProjectSheet::swatches()
{
    // A colour outside this list is shown as an extra dot by ColorDots::shown().
    static const QStringList colors{u"5B5CF6"_s, u"D2461B"_s, u"0EA5A4"_s, u"E0A21B"_s,
                                    u"C2417F"_s, u"2E7D4F"_s, u"3B82F6"_s, u"1F1B16"_s};
    return colors;
}

// Keeps at most the first two grapheme clusters of what was typed: "abc" gives "ab", "a" gives
// "a", and empty text gives the default emoji.
QString NewProjectSheet::projectEmoji(const QString &typed)
{
    if (typed.isEmpty())
        return u"✨"_s;
    // ICU's cluster rules: Qt 6.4's boundary finder splits a flag into its two regional indicators.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator it falls back to two UTF-16 units, which can cut a multi-unit
    // emoji.
    if (U_FAILURE(status))
        return typed.left(2);
    // A read-only alias of the QString's UTF-16 buffer, not a copy; it is used only while `typed`
    // lives.
    const icu::UnicodeString text(false, reinterpret_cast<const UChar *>(typed.utf16()), int32_t(typed.size()));
    clusters->setText(text);
    // first() is at 0; the first next() ends cluster one, the second ends cluster two. For "abc"
    // end is 2; for "a" the second next() returns DONE and the whole text is kept. Boundaries are
    // UTF-16 offsets, as left() expects.
    clusters->first();
    clusters->next();
    const int32_t end = clusters->next();
    return end == icu::BreakIterator::DONE ? typed : typed.left(end);
}

// Nothing is inserted until the kit is fully built, and create() calls no save itself.
Project *NewProjectSheet::create(ModelContext &store, const Draft &draft, PrimaryWhenBoth primary)
{
    auto project = std::make_unique<Project>(trimmedOfSpacesAndTabs(draft.name), draft.tagline,
                                             projectEmoji(draft.emoji), draft.colorHex);
    // The kit starts from the draft's colour; a logo palette then overrides its four colours.
    std::unique_ptr<BrandKit> kit = BrandKit::makeDefault(draft.colorHex);
    kit->setEmojiStyle(u"light"_s);
    if (draft.palette) {
        kit->setPrimaryColorHex(draft.palette->primary);
        kit->setSecondaryColorHex(draft.palette->secondary);
        kit->setAccentColorHex(draft.palette->accent);
        kit->setBackgroundColorHex(draft.palette->background);
    }
    // The suggestion is applied after the palette, then the primary colour is settled: without a
    // palette it is the draft's colour; with one, the palette's primary when `primary` asks for
    // it, otherwise the suggestion's stays.
    if (draft.suggestion) {
        // The kit is not attached yet, so only the kit changes.
        applySuggestion(*kit, *draft.suggestion);
        if (!draft.palette)
            kit->setPrimaryColorHex(draft.colorHex);
        else if (primary == PrimaryWhenBoth::palette)
            kit->setPrimaryColorHex(draft.palette->primary);
    }
    kit->setLogoData(draft.logoData);
    // An empty audience is treated like none, leaving the kit's default.
    if (draft.profile.audience && !draft.profile.audience->isEmpty())
        kit->setAudienceDescription(*draft.profile.audience);

    // The project is inserted before its kit, then the kit is attached.
    Project *inserted = store.insert(std::move(project));
    BrandKit *insertedKit = store.insert(std::move(kit));
    inserted->setBrandKit(insertedKit);
    inserted->setSummary(draft.profile.summary);
    inserted->setOffering(draft.profile.offering);
    inserted->setMarket(draft.profile.market);
    inserted->setWebsiteURL(draft.profile.websiteURL);
    return inserted;
}

NewProjectSheet::NewProjectSheet(ModelContext &store, UsageEvents *usage,
                                 std::function<void(PersistentIdentifier)> onCreate, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_usage(usage)
    , m_onCreate(std::move(onCreate))
{
    setWindowTitle(u"Nouveau projet"_s);
    setFixedSize(620, 760);
    // The audience starts as an empty string, not unset; create() skips an empty one.
    m_draft.profile.market = ProjectProfileEditor::defaultMarket();
    m_draft.profile.audience = QString();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(new SectionLabel(u"Nouveau projet"_s));
    auto *title = new QLabel(u"Une marque, un produit"_s);
    title->setFont(Theme::systemFont(22, QFont::Bold));
    header->addWidget(title);
    layout->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 4);
    cards->setSpacing(16);

    auto *identity = new CardFrame(20, false);
    identity->contentLayout()->setSpacing(12);
    // The logo preview starts from the draft's default emoji and colour and is kept in step by the
    // connections below.
    m_logo = new LogoPickerView(m_draft.emoji, Color::fromHex(m_draft.colorHex));
    identity->contentLayout()->addWidget(m_logo);
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    m_emoji = new QLineEdit(m_draft.emoji);
    m_emoji->setAlignment(Qt::AlignCenter);
    auto *emojiRow = new FieldRow(u"Emoji"_s, m_emoji);
    m_emoji->setFont(Theme::systemFont(16));
    emojiRow->setFixedWidth(80);
    names->addWidget(emojiRow);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(u"Petal Court"_s);
    names->addWidget(new FieldRow(u"Nom"_s, m_name), 1);
    identity->contentLayout()->addLayout(names);
    m_tagline = new QLineEdit;
    m_tagline->setPlaceholderText(u"La gestion de salon, sans friction."_s);
    identity->contentLayout()->addWidget(new FieldRow(u"Accroche"_s, m_tagline));
    auto *colorLabel = new QLabel(u"COULEUR"_s);
    QFont kicker = Theme::font(FontToken::appKicker);
    kicker.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    colorLabel->setFont(kicker);
    QPalette muted = colorLabel->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    colorLabel->setPalette(muted);
    identity->contentLayout()->addWidget(colorLabel);
    m_dots = new ColorDots;
    m_dots->setCurrent(m_draft.colorHex);
    identity->contentLayout()->addWidget(m_dots);
    cards->addWidget(identity);

    auto *profile = new CardFrame(20, false);
    m_profile = new ProjectProfileEditor(m_draft.profile);
    profile->contentLayout()->addWidget(m_profile);
    cards->addWidget(profile);
    cards->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    auto *cancel = new ThemedButton(u"Annuler"_s, ButtonKind::ghost);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_create = new ThemedButton(u"Créer"_s, ButtonKind::primary);
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &NewProjectSheet::createProject);
    footer->addWidget(cancel);
    footer->addStretch();
    footer->addWidget(m_create);
    layout->addLayout(footer);

    // Only the name can change whether "Créer" is enabled, so only it calls refresh().
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_draft.name = text;
        refresh();
    });
    connect(m_tagline, &QLineEdit::textChanged, this, [this](const QString &text) { m_draft.tagline = text; });
    connect(m_emoji, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_draft.emoji = text;
        // The preview gets the text as typed; projectEmoji() trims it only at creation.
        m_logo->setFallbackEmoji(text);
    });
    connect(m_dots, &ColorDots::picked, this, &NewProjectSheet::setColor);
    connect(m_logo, &LogoPickerView::logoChanged, this,
            [this](const std::optional<QByteArray> &logo) { m_draft.logoData = logo; });
    // A palette read from the logo is kept for create() and its primary becomes the selected
    // colour.
    connect(m_logo, &LogoPickerView::paletteFound, this, [this](const LogoPalette::BrandColors &colors) {
        m_draft.palette = colors;
        setColor(colors.primary);
    });
    connect(m_profile, &ProjectProfileEditor::imported, this,
            [this](const BrandSuggestion &suggestion) { onImported(suggestion); });

    // The sheet, the scroll content and the viewport all take the surface colour, so the scroll
    // area shows no other background.
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, themeColor(ColorToken::surface));
    setPalette(sheet);
    setAutoFillBackground(true);
    QPalette clear = content->palette();
    clear.setColor(QPalette::Window, themeColor(ColorToken::surface));
    content->setPalette(clear);
    scroll->viewport()->setPalette(clear);
    // With an empty name this starts "Créer" disabled.
    refresh();
    m_name->setFocus();
}

void NewProjectSheet::setImportPanelFactory(ProjectProfileEditor::ImportPanelFactory factory)
{
    m_profile->setImportPanelFactory(std::move(factory));
}

void NewProjectSheet::setColor(const QString &hex)
{
    m_draft.colorHex = hex;
    m_dots->setCurrent(hex);
    m_logo->setTint(Color::fromHex(hex));
}

void NewProjectSheet::onImported(const BrandSuggestion &suggestion)
{
    // Kept for create(), which applies it to the kit.
    m_draft.suggestion = suggestion;
    // A suggested colour with fewer than six digits would turn the project black: it keeps its colour.
    if (holdsHexColor(suggestion.primaryColor))
        setColor(normalizeHexColor(suggestion.primaryColor));
    // Name and tagline are filled only when empty, so nothing the user typed is replaced.
    if (m_name->text().isEmpty())
        m_name->setText(suggestion.projectName);
    if (m_tagline->text().isEmpty()) {
        m_tagline->setText(suggestion.tagline);
        m_tagline->setCursorPosition(0); // a long imported description shows its start
    }
}

void NewProjectSheet::refresh()
{
    // A name of only spaces or tabs counts as empty.
    m_create->setEnabled(!trimmedOfSpacesAndTabs(m_draft.name).isEmpty());
}

void NewProjectSheet::createProject()
{
    // Also refuses calls made while "Créer" is disabled.
    if (!m_create->isEnabled())
        return;
    // The profile is read only here; its edits do not reach m_draft before.
    m_draft.profile = m_profile->values();
    Project *project = create(m_store, m_draft);
    if (m_usage)
        m_usage->trackAnalyticsEvent(u"project_created"_s, {{u"source"_s, u"sidebar"_s}});
    // The callback gets the new ID before accept() closes the sheet.
    if (m_onCreate)
        m_onCreate(project->persistentModelID());
    accept();
}

ColorDots::ColorDots(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kDot + 10);
}

void ColorDots::setCurrent(const QString &hex, Spring spring)
{
    // The same colour again leaves the ring as it is instead of restarting it.
    if (hex == m_current)
        return;
    // The old colour is kept so its ring can fade while the new one grows.
    m_previous = m_current;
    m_current = hex;
    m_ringAmount = 0;
    springOrSet(this, "ringAmount", 1.0, spring, isVisible());
    // Picking or leaving a colour outside the swatches adds or drops a dot, changing the size
    // hint.
    updateGeometry();
    update();
}

void ColorDots::setRingAmount(qreal amount)
{
    m_ringAmount = amount;
    update();
}

// The current dot gets the ring amount, the previous one the rest, the others nothing: at 0.3 the
// new dot has 0.3 and the old 0.7.
qreal ColorDots::selection(const QString &hex) const
{
    // The spring may overshoot: the ring never grows past its chosen size nor turns negative.
    const qreal amount = std::clamp(m_ringAmount, 0.0, 1.0);
    if (hex == m_current)
        return amount;
    return hex == m_previous ? 1 - amount : 0;
}

QStringList ColorDots::shown() const
{
    QStringList dots = NewProjectSheet::swatches();
    if (!dots.contains(m_current))
        dots.append(m_current);
    return dots;
}

QSize ColorDots::sizeHint() const
{
    const int n = int(shown().size());
    // With a ninth, custom dot: 9 × 24 + 8 × 10 + 10 = 306 wide, 34 high.
    return {n * kDot + (n - 1) * kDotSpacing + 10, kDot + 10};
}

void ColorDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QStringList dots = shown();
    for (int i = 0; i < dots.size(); ++i) {
        // Dots start after a 5 px margin, 34 px apart: dot 0 is centred at x = 17, dot 2 at x =
        // 85.
        const QPointF centre(5 + kDot / 2.0 + i * (kDot + kDotSpacing), height() / 2.0);
        const qreal selected = selection(dots[i]);
        // A fully selected dot grows by 12%, radius 12 to 13.44, and gets a ring 3 px outside with
        // a 2 px pen; both scale with the amount.
        const qreal radius = kDot / 2.0 * (1 + 0.12 * selected);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::fromHex(dots[i]));
        painter.drawEllipse(centre, radius, radius);
        if (selected > 0) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withOpacity(themeColor(ColorToken::ink), selected), 2 * selected));
            painter.drawEllipse(centre, radius + 3, radius + 3);
        }
    }
}

void ColorDots::mouseReleaseEvent(QMouseEvent *event)
{
    // Inverse of the painting: x = 50 gives (50 − 5) / 34 = 1.3, truncated to dot 1; a click in
    // the gap picks the dot on its left.
    const int index = int((event->position().x() - 5) / (kDot + kDotSpacing));
    const QStringList dots = shown();
    if (index >= 0 && index < dots.size())
        Q_EMIT picked(dots[index]);
}

} // namespace vesko
