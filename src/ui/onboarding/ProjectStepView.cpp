/*
 * Builds the guide's project step and a live preview of the project's badge. The preview card
 * keeps what it shows. On a new colour it resets colorAmount to 0 and springs it to 1, painting a
 * blend from the colour last drawn. The fields, colour dots, logo picker and website import all
 * lead to refresh or moveToColor. These push name, tagline, emoji and colour into the dots, the
 * logo tint and the preview. refresh also follows the store for the project count and Continue.
 * createProject inserts and saves a draft, and only then informs the guide and marks the step.
 */
#include "ui/onboarding/ProjectStepView.h"

#include "ai/WebsiteSnapshot.h"
#include "backend/UsageEvents.h"
#include "model/BrandKit.h"
#include "model/Color.h"
#include "model/HexColor.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/common/FieldRow.h"
#include "ui/common/TypedText.h"
#include "ui/designsystem/ColorsOnlySuggestion.h"
#include "ui/designsystem/LogoPickerView.h"
#include "ui/designsystem/WebsiteImportView.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A symbol and a text on one row.
QWidget *projectStepSymbolRow(const QString &symbol, ColorToken tint, QLabel *text, QWidget *parent)
{
    // The text label is moved into the row, so the row owns it. The icon is rendered once, at the
    // row's pixel ratio and the theme colour of the moment of creation.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, 14, themeColor(tint), row->devicePixelRatioF()));
    layout->addWidget(icon);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

ProjectPreviewCard::ProjectPreviewCard(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read from the theme at paint time, so a theme change only needs a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ProjectPreviewCard::setValues(const QString &name, const QString &tagline, const QString &emoji,
                                   const QString &colorHex, Spring colorSpring)
{
    m_name = name;
    m_tagline = tagline;
    m_emoji = emoji;
    // An unchanged hex leaves any running blend alone. On the first call m_colorHex is empty, so
    // the blend starts from the target itself and nothing visibly moves.
    if (colorHex != m_colorHex) {
        // From what is drawn now, so a change mid-motion goes on without a jump.
        m_fromColor = m_colorHex.isEmpty() ? Color::fromHex(colorHex) : shownColor();
        m_colorHex = colorHex;
        // Reset to the start of the blend before the spring drives it back to 1; the last argument
        // passes whether the card is shown.
        m_colorAmount = 0;
        springOrSet(this, "colorAmount", 1.0, colorSpring, isVisible());
    }
    update();
}

QColor ProjectPreviewCard::shownColor() const
{
    const QColor target = Color::fromHex(m_colorHex);
    // At 1 or above the exact target is drawn. Below that, the two colours are mixed by the
    // amount, so 0.5 gives a point half-way from the old colour to the new.
    return m_colorAmount >= 1 ? target : blendColors(m_fromColor, target, m_colorAmount);
}

void ProjectPreviewCard::setColorAmount(qreal amount)
{
    m_colorAmount = amount;
    update();
}

QString ProjectPreviewCard::nameText() const
{
    // An empty name shows this placeholder, and paintEvent also draws it in the muted ink.
    return m_name.isEmpty() ? u"Nom du projet"_s : m_name;
}

QString ProjectPreviewCard::taglineText() const
{
    return m_tagline.isEmpty() ? u"Ton accroche apparaîtra ici"_s : m_tagline;
}

QString ProjectPreviewCard::emojiText() const
{
    return m_emoji.isEmpty() ? u"✨"_s : m_emoji;
}

QSize ProjectPreviewCard::sizeHint() const
{
    // Height is the 44-pixel tile plus a 14-pixel margin above and below, 72 in all.
    return {320, 44 + 2 * 14};
}

void ProjectPreviewCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(card, themeColor(ColorToken::canvas));
    const QColor colour = shownColor();

    // The tile sits 14 from the left and is centred vertically. At the hinted height of 72, its
    // top is 14.
    const QRectF tile(14, (height() - 44) / 2.0, 44, 44);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 12, 12);
    p.fillPath(tileShape, withOpacity(colour, 0.18));
    p.setFont(Theme::systemFont(22));
    p.setPen(themeColor(ColorToken::ink));
    p.drawText(tile, Qt::AlignCenter, emojiText());

    const qreal textLeft = tile.right() + 12;
    // Leaves room on the right for the 14 margin, the 10-wide dot and a 12 gap. At width 320,
    // textLeft is 14+44+12 = 70, so textWidth = 320−70−36 = 214.
    const qreal textWidth = width() - textLeft - 14 - 10 - 12;
    QFont nameFont = Theme::systemFont(14, QFont::DemiBold);
    QFont taglineFont = Theme::systemFont(12);
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const qreal taglineHeight = QFontMetricsF(taglineFont).height();
    // Centres the name and tagline as one block with a 2-pixel gap between them.
    qreal y = (height() - nameHeight - 2 - taglineHeight) / 2;
    p.setFont(nameFont);
    p.setPen(themeColor(m_name.isEmpty() ? ColorToken::inkMuted : ColorToken::ink));
    p.drawText(QRectF(textLeft, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(nameText(), Qt::ElideRight, textWidth));
    y += nameHeight + 2;
    p.setFont(taglineFont);
    p.setPen(themeColor(ColorToken::inkMuted));
    p.drawText(QRectF(textLeft, y, textWidth, taglineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(taglineFont).elidedText(taglineText(), Qt::ElideRight, textWidth));

    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The dot has radius 5 and its centre is 19 from the right edge, so its outer edge keeps the
    // same 14 margin as the tile on the left.
    p.drawEllipse(QPointF(width() - 14 - 5, height() / 2.0), 5, 5);
}

// onBack is not stored; only the back button's handler holds it.
ProjectStepView::ProjectStepView(OnboardingServices services, std::optional<PersistentIdentifier> current,
                                 std::function<void(PersistentIdentifier)> created, std::function<void()> onContinue,
                                 std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_current(std::move(current))
    , m_created(std::move(created))
    , m_onContinue(std::move(onContinue))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new StepScaffold(u"Étape 3 sur 5"_s, u"Crée ton premier projet"_s,
                                      u"Un projet, c'est une marque ou un produit. Décris-le (ou laisse l'IA lire ton "
                                      u"site) : c'est ce qui rendra les publications vraiment pertinentes."_s,
                                      this);
    layout->addWidget(scaffold);
    QVBoxLayout *content = scaffold->contentLayout();
    content->setSpacing(16);

    m_existing = guideLabel(QString(), 12, QFont::Normal, ColorToken::inkMuted, scaffold);
    // Its text and visibility are set by refresh from the number of projects in the store.
    m_existingRow = projectStepSymbolRow(u"checkmark.circle.fill"_s, ColorToken::success, m_existing, scaffold);
    content->addWidget(m_existingRow);

    // The profile the AI prompts use; its website import fills the identity too.
    auto *profileCard = new CardFrame(18, false, scaffold);
    ProjectProfileEditor::Values values;
    values.audience = QString();
    m_profile = new ProjectProfileEditor(values, profileCard);
    // The factory is installed only when an AI service exists. The lambda keeps the raw service
    // pointer and dereferences it each time a panel is made, so the service has to outlive the
    // editor.
    if (AIService *ai = m_services.ai) {
        m_profile->setImportPanelFactory([ai](QString initialURL, ProjectProfileEditor::ApplyImport onApply) {
            return new WebsiteImportView(*ai, std::move(initialURL), true, std::move(onApply));
        });
    }
    connect(m_profile, &ProjectProfileEditor::imported, this, &ProjectStepView::applyImport);
    profileCard->contentLayout()->addWidget(m_profile);
    content->addWidget(profileCard);

    auto *card = new CardFrame(22, false, scaffold);
    QVBoxLayout *identity = card->contentLayout();
    identity->setSpacing(12);
    // The picker starts with the emoji field's initial value and the default colour. Later emoji
    // edits reach it through setFallbackEmoji.
    m_logo = new LogoPickerView(u"✨"_s, Color::fromHex(m_colorHex), card);
    identity->addWidget(m_logo, 0, Qt::AlignHCenter);
    connect(m_logo, &LogoPickerView::logoChanged, this,
            [this](const std::optional<QByteArray> &logo) { m_logoData = logo; });
    // A palette read from the logo replaces the colour with its primary, using the gentle spring.
    connect(m_logo, &LogoPickerView::paletteFound, this, &ProjectStepView::applyPalette);

    m_imported = guideLabel(u"Design system importé depuis le site"_s, 12, QFont::Medium, ColorToken::success, card);
    QWidget *importedRow = projectStepSymbolRow(u"checkmark.seal.fill"_s, ColorToken::success, m_imported, card);
    // Stays hidden until applyImport reveals it with motion.
    importedRow->hide();
    identity->addWidget(importedRow);

    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    m_emoji = new QLineEdit(u"✨"_s);
    m_emoji->setAlignment(Qt::AlignCenter);
    auto *emojiRow = new FieldRow(u"Emoji"_s, m_emoji, card);
    emojiRow->setFixedWidth(80);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(u"Petal Court"_s);
    names->addWidget(emojiRow);
    names->addWidget(new FieldRow(u"Nom"_s, m_name, card), 1);
    identity->addLayout(names);
    m_tagline = new QLineEdit;
    m_tagline->setPlaceholderText(u"La gestion de salon, sans friction."_s);
    identity->addWidget(new FieldRow(u"Accroche"_s, m_tagline, card));
    auto *caption = guideLabel(u"COULEUR"_s, 11, QFont::DemiBold, ColorToken::inkMuted, card);
    QFont kicker = Theme::font(FontToken::appKicker);
    kicker.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    caption->setFont(kicker);
    identity->addWidget(caption);
    m_dots = new ColorDots(card);
    identity->addWidget(m_dots);
    connect(m_dots, &ColorDots::picked, this, &ProjectStepView::setColorHex);
    m_preview = new ProjectPreviewCard(card);
    identity->addWidget(m_preview);
    content->addWidget(card);

    m_error = guideLabel(QString(), 12, QFont::Normal, ColorToken::ink, scaffold);
    m_error->setObjectName(u"projectError"_s);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_error->setPalette(red);
    // Shown only after a failed save; errorText reads empty while it is hidden.
    m_error->hide();
    content->addWidget(m_error);

    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
    m_continue = new ThemedButton(u"Continuer"_s, ButtonKind::secondary, false, scaffold);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // The guide keeps the project it has; without one it goes on with the oldest.
        if (!m_current || !m_services.store.model<Project>(*m_current)) {
            const QList<Project *> projects = m_services.store.fetch<Project>(
                {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
            if (projects.isEmpty())
                return;
            m_current = projects.first()->persistentModelID();
            m_created(*m_current);
        }
        // Switched off before continuing, so a second press cannot mark and advance twice.
        m_continue->setEnabled(false);
        m_services.progress.markCompleted(OnboardingStep::project);
        m_onContinue();
    });
    m_create = new ThemedButton(u"Créer le projet"_s, ButtonKind::primary, false, scaffold);
    connect(m_create, &QPushButton::clicked, this, &ProjectStepView::createProject);
    scaffold->setMainButton(m_create);
    // Every keystroke in these fields refreshes the button state and the preview.
    for (QLineEdit *field : {m_name, m_tagline, m_emoji})
        connect(field, &QLineEdit::textChanged, this, &ProjectStepView::refresh);
    connect(m_emoji, &QLineEdit::textChanged, m_logo, &LogoPickerView::setFallbackEmoji);
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(m_continue);
    scaffold->footerLayout()->addWidget(m_create);
    // Following the store keeps the count and Continue right when projects are added or removed
    // elsewhere.
    connect(&m_services.store, &ModelContext::didChange, this, &ProjectStepView::refresh);
    // Sets the initial visibility of Continue and the count row and the enabled state of Create
    // before the step is shown.
    refresh();
}

QString ProjectStepView::nameFromTitle(const QString &title)
{
    return projectNameFromTitle(title);
}

QString ProjectStepView::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void ProjectStepView::setColorHex(const QString &hex)
{
    moveToColor(hex, Spring::app);
}

void ProjectStepView::moveToColor(const QString &hex, Spring spring)
{
    // The hex is stored first because refresh reads m_colorHex. The preview gets it with the
    // chosen spring before refresh repeats the same hex, which then does not restart the blend.
    m_colorHex = hex;
    m_dots->setCurrent(hex, spring);
    m_preview->setValues(m_name->text(), m_tagline->text(), m_emoji->text(), hex, spring);
    refresh();
}

void ProjectStepView::applyPalette(const LogoPalette::BrandColors &palette)
{
    // Kept so the draft carries the whole palette, not just the primary colour.
    m_palette = palette;
    moveToColor(palette.primary, Spring::gentle);
}

void ProjectStepView::applyImport(const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot)
{
    m_suggestion = suggestion;
    // A suggested colour with fewer than six digits would turn the project black: it keeps its colour.
    if (holdsHexColor(suggestion.primaryColor))
        moveToColor(normalizeHexColor(suggestion.primaryColor), Spring::gentle);
    // What the user typed is never replaced.
    if (m_tagline->text().isEmpty())
        m_tagline->setText(suggestion.tagline);
    // A suggested project name wins; if it is empty, the name is taken from the page title.
    if (m_name->text().isEmpty())
        m_name->setText(!suggestion.projectName.isEmpty() ? suggestion.projectName : nameFromTitle(snapshot.title));
    // The imported label's parent is the symbol row made for it, so the whole row is revealed.
    setVisibleWithMotion(m_imported->parentWidget(), true, {0}, Spring::gentle);
    refresh();
}

void ProjectStepView::refresh()
{
    // Counts every project in the store, not only those made by the guide.
    const qsizetype existing = m_services.store.fetchCount<Project>();
    m_existing->setText(u"Tu as déjà %1 projet(s). Tu peux en créer un autre ou continuer."_s.arg(existing));
    m_existingRow->setVisible(existing > 0);
    m_continue->setVisible(existing > 0);
    // Create needs a name that is not empty once spaces and tabs are trimmed, such as "Petal" and
    // not "  ", and no save in progress.
    m_create->setEnabled(!trimmedOfSpacesAndTabs(m_name->text()).isEmpty() && !m_saving);
    m_dots->setCurrent(m_colorHex);
    m_logo->setTint(Color::fromHex(m_colorHex));
    m_preview->setValues(m_name->text(), m_tagline->text(), m_emoji->text(), m_colorHex);
}

void ProjectStepView::createProject()
{
    // One press makes one project: the button is off from the first press until the save has failed.
    if (!m_create->isEnabled() || !isEnabled())
        return;
    // Set and pushed through refresh before saving, so Create is disabled while the save runs.
    m_saving = true;
    refresh();
    ModelContext &store = m_services.store;
    NewProjectSheet::Draft draft;
    draft.name = m_name->text();
    draft.tagline = m_tagline->text();
    draft.emoji = m_emoji->text();
    draft.colorHex = m_colorHex;
    draft.logoData = m_logoData;
    draft.palette = m_palette;
    draft.profile = m_profile->values();
    draft.suggestion = m_suggestion;
    // Both start null, so the failure path deletes only what was actually made. If create throws,
    // nothing is deleted; if save throws, both objects are.
    Project *inserted = nullptr;
    BrandKit *kit = nullptr;
    try {
        inserted = NewProjectSheet::create(store, draft, NewProjectSheet::PrimaryWhenBoth::palette);
        kit = inserted->brandKit();
        store.save();
    } catch (const Error &e) {
        // Nothing half-made stays behind, nothing is marked.
        if (kit)
            store.deleteObject(kit);
        if (inserted)
            store.deleteObject(inserted);
        // Clearing m_saving and refreshing re-enables Create when the name is still valid, so the
        // user can retry.
        m_error->setText(u"Le projet n'a pas pu être enregistré : "_s + e.message());
        m_error->show();
        m_saving = false;
        refresh();
        return;
    }
    // Clears a message left by an earlier failed attempt.
    m_error->hide();
    // The usage service is optional, so the event is sent only when one is present.
    if (m_services.usage)
        m_services.usage->trackAnalyticsEvent(u"project_created"_s, {{u"source"_s, u"onboarding"_s}});
    // The guide learns the new project before the step is marked and the flow moves on, all only
    // after a successful save.
    m_current = inserted->persistentModelID();
    m_created(*m_current);
    m_services.progress.markCompleted(OnboardingStep::project);
    m_onContinue();
}

} // namespace vesko
