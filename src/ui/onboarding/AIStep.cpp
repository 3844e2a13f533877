/*
 * Runs the guide's AI step: a row of provider cards, a key card or the local model's card, an
 * error line and footer buttons. ProviderCard paints one provider as a button from two flags the
 * view pushes into it. AIStepView holds the selection (m_selected) and the usable providers
 * (m_stored); refreshStored rebuilds m_stored from the keyring and the local model's status, and
 * refresh redraws everything from both. activatePrimary acts on primaryAction: the local model or
 * a saved key must first be kept as the default provider, then the step is marked and m_onContinue
 * runs. followLocalModel moves the selection to the local model once, while nothing else was
 * chosen.
 */
#include "ui/onboarding/AIStep.h"

#include "ai/AIService.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/store/Error.h"
#include "ui/common/AIProviderLabels.h"
#include "ui/common/FieldRow.h"
#include "ui/onboarding/LocalModelCard.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

ProviderCard::ProviderCard(AIProviderKind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    // Tab gives the card focus, but a click does not, so the focus ring follows only keyboard
    // navigation.
    setFocusPolicy(Qt::TabFocus);
    setText(displayName(kind));
    setAccessibleName(displayName(kind));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read from the theme at paint time, so a repaint is all a theme change needs.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString ProviderCard::subtitle(AIProviderKind kind)
{
    // The local model gets a fixed line; every other provider shows its title.
    return kind == AIProviderKind::localModel ? u"Sur cet ordinateur"_s : aiProviderTitle(kind);
}

void ProviderCard::setState(bool chosen, bool stored)
{
    m_chosen = chosen;
    m_stored = stored;
    update();
}

QSize ProviderCard::sizeHint() const
{
    // Height is top padding 14, symbol 18, gap 10, the two text lines plus 18 of slack, and bottom
    // padding 14; with line heights of 17 and 13 that gives 14+18+10+48+14 = 104. The width is
    // only a hint, as the card expands horizontally.
    const int lines = QFontMetrics(Theme::systemFont(14, QFont::DemiBold)).height()
                      + QFontMetrics(Theme::systemFont(11)).height() + 18;
    return QSize(150, 14 + 18 + 10 + lines + 14);
}

void ProviderCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 1.5-pixel border of a chosen card is not clipped at the widget's
    // edge.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(frame, 12, 12);
    p.fillPath(shape, themeColor(m_chosen ? ColorToken::brandSoft : ColorToken::surfaceRaised));
    p.setPen(QPen(themeColor(m_chosen ? ColorToken::brand : ColorToken::line), m_chosen ? 1.5 : 1));
    p.drawPath(shape);
    // The focus ring sits one pixel inside the border, its radius reduced to match.
    if (hasFocus()) {
        p.setPen(QPen(themeColor(ColorToken::brand), 2));
        p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 11, 11);
    }
    // The device pixel ratio keeps the symbol pixmaps sharp on high-density screens.
    const qreal dpr = devicePixelRatioF();
    const QRectF inner = frame.adjusted(13, 13, -13, -13);
    p.drawPixmap(inner.topLeft(),
                 Symbols::pixmap(aiProviderSymbol(m_kind), 18,
                                 themeColor(m_chosen ? ColorToken::brand : ColorToken::inkMuted), dpr));
    // The check mark sits in the inner area's top-right corner, 16 pixels wide, opposite the
    // symbol.
    if (m_stored)
        p.drawPixmap(QPointF(inner.right() - 16, inner.top()),
                     Symbols::pixmap(u"checkmark.circle.fill", 16, themeColor(ColorToken::success), dpr));
    const QFont nameFont = Theme::systemFont(14, QFont::DemiBold);
    const QFont subtitleFont = Theme::systemFont(11);
    // Text starts below the 18-pixel symbol and a 10-pixel gap, as sizeHint assumes.
    qreal y = inner.top() + 18 + 10;
    p.setFont(nameFont);
    p.setPen(themeColor(ColorToken::ink));
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    // Names and subtitles are elided to the inner width rather than overflowing the card.
    p.drawText(QRectF(inner.left(), y, inner.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(displayName(m_kind), Qt::ElideRight, inner.width()));
    y += nameHeight + 2;
    p.setFont(subtitleFont);
    p.setPen(themeColor(ColorToken::inkMuted));
    p.drawText(QRectF(inner.left(), y, inner.width(), QFontMetricsF(subtitleFont).height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subtitleFont).elidedText(subtitle(m_kind), Qt::ElideRight, inner.width()));
}

AIStepView::AIStepView(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip,
                       GuideCallback onBack, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_onContinue(std::move(onContinue))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new StepScaffold(
        u"Étape 2 sur 5"_s, u"Branche ton IA"_s,
        u"Choisis l'IA qui générera tes textes, ton design system et tes vidéos. Un modèle local "
        u"tourne gratuitement sur cet ordinateur ; pour Claude, OpenAI ou Gemini, colle ta clé API, "
        u"elle reste dans le trousseau de clés de cet ordinateur."_s,
        this);
    layout->addWidget(scaffold);
    QVBoxLayout *content = scaffold->contentLayout();
    content->setSpacing(16);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    cards->setContentsMargins(10, 0, 10, 0); // in line with the cards below, whose frames keep room for a shadow
    for (AIProviderKind kind : AIProviderKinds::allCases()) {
        auto *card = new ProviderCard(kind, scaffold);
        // Each card's click goes through select, which stops the local model from being followed.
        connect(card, &QAbstractButton::clicked, this, [this, kind] { select(kind); });
        cards->addWidget(card, 1);
        m_cards.append(card);
    }
    content->addLayout(cards);

    // The key card.
    auto *keyCard = new CardFrame(22, false, scaffold);
    m_keyCard = keyCard;
    keyCard->contentLayout()->setSpacing(12);
    m_key = new QLineEdit;
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(u"Clé API"_s);
    keyCard->contentLayout()->addWidget(new FieldRow(u"Clé API"_s, m_key, keyCard));
    auto *links = new QHBoxLayout;
    m_getKey = new QPushButton(keyCard);
    m_getKey->setFlat(true);
    m_getKey->setCursor(Qt::PointingHandCursor);
    m_getKey->setFont(Theme::systemFont(12, QFont::Medium));
    m_getKey->setStyleSheet(u"QPushButton { border: none; padding: 0; text-align: left; }"_s);
    // m_selected is read at click time, so the link always matches the provider currently shown.
    connect(m_getKey, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(setupURL(m_selected)); });
    links->addWidget(m_getKey);
    links->addStretch(1);
    m_storedPill = new Pill(u"Clé enregistrée"_s, themeColor(ColorToken::success), keyCard);
    links->addWidget(m_storedPill);
    keyCard->contentLayout()->addLayout(links);
    // Under the key card or the local model's, whichever shows: a refused key or a refused choice of provider.
    m_error = new QWidget(scaffold);
    auto *errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(10, 0, 10, 0);
    errorRow->setSpacing(6);
    auto *errorIcon = new QLabel(m_error);
    errorIcon->setObjectName(u"aiKeyErrorIcon"_s);
    m_errorText = guideLabel(QString(), 12, QFont::Normal, ColorToken::ink, m_error);
    m_errorText->setObjectName(u"aiKeyError"_s);
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(m_errorText, 1);
    m_error->hide();
    content->addWidget(keyCard);

    // The key card, the local model's card and the error line are added in that order; refresh
    // shows only one of the two cards, so the error line always sits under the visible one.
    m_local = new LocalModelCard(m_services.ai, {}, scaffold);
    content->addWidget(m_local);
    content->addWidget(m_error);
    // refreshStored comes first because followLocalModel decides from m_stored, and refresh then
    // draws the result.
    connect(m_local, &LocalModelCard::statusChanged, this, [this] {
        refreshStored();
        followLocalModel();
        refresh();
    });

    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    // onBack and onSkip are not kept as members; each lives only in its button's handler.
    connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
    m_later = new ThemedButton(u"Plus tard"_s, ButtonKind::ghost, false, scaffold);
    connect(m_later, &QPushButton::clicked, this, [onSkip] { onSkip(); });
    m_primary = new ThemedButton(u"Enregistrer et continuer"_s, ButtonKind::primary, false, scaffold);
    scaffold->setMainButton(m_primary);
    connect(m_primary, &QPushButton::clicked, this, &AIStepView::activatePrimary);
    // Typing can switch the primary button between continuing and saving, so each change
    // re-evaluates it.
    connect(m_key, &QLineEdit::textChanged, this, &AIStepView::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &AIStepView::refresh);
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(m_later);
    scaffold->footerLayout()->addWidget(m_primary);

    // The stored default provider is chosen; anything that is not a provider reads as Claude.
    const QString raw = m_services.settings ? m_services.settings->text(AIService::defaultProviderKey, u"claude"_s)
                                            : u"claude"_s;
    // fromRaw gives no value for an unknown string, which then falls back to Claude like a missing
    // setting.
    m_selected = AIProviderKinds::fromRaw(raw).value_or(AIProviderKind::claude);
    // Without a settings service, nothing counts as chosen before.
    const bool chosenBefore = m_services.settings && m_services.settings->contains(AIService::defaultProviderKey);
    // Focus given to the step goes to the key, where Return acts on the primary button.
    m_primary->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_key);
    refreshStored();
    // The local model is removed because its availability is not a choice of the user; only a
    // stored API key, or a stored default, stops the step from following it.
    QSet<AIProviderKind> keys = m_stored;
    keys.remove(AIProviderKind::localModel);
    m_followsLocalModel = !chosenBefore && keys.isEmpty();
    // If the local model already answered, it is selected before the first draw.
    followLocalModel();
    refresh();
}

void AIStepView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whether the local model answers decides the preselection, even while its card is not shown.
    m_local->recheck();
}

void AIStepView::followLocalModel()
{
    // Nothing to do when not following, when the local model is not available, or when it is
    // already selected.
    if (!m_followsLocalModel || !m_stored.contains(AIProviderKind::localModel)
        || m_selected == AIProviderKind::localModel)
        return;
    // Only while nothing was typed for another provider.
    if (!m_key->text().isEmpty())
        return;
    m_selected = AIProviderKind::localModel;
    // Following happens once: after moving to the local model the step stops tracking it.
    m_followsLocalModel = false;
}

ProviderCard *AIStepView::card(AIProviderKind kind) const
{
    // Linear search over the cards; nullptr when no card has the kind.
    for (ProviderCard *card : m_cards)
        if (card->kind() == kind)
            return card;
    return nullptr;
}

QString AIStepView::errorText() const
{
    // Hiding the line does not clear its label, so visibility decides whether there is an error.
    return m_error->isHidden() ? QString() : m_errorText->text();
}

bool AIStepView::isStoredPillShown() const
{
    // isVisibleTo(this) judges visibility relative to the view, so the answer holds even while the
    // step itself is not on screen.
    return m_keyCard->isVisibleTo(this) && m_storedPill->isVisibleTo(this);
}

void AIStepView::select(AIProviderKind kind)
{
    // The typed key stays; the error goes.
    m_followsLocalModel = false;
    // Read before m_selected is overwritten; it picks where the key card's fade starts.
    const bool wasLocal = m_selected == AIProviderKind::localModel;
    const bool changed = m_selected != kind;
    m_selected = kind;
    m_error->hide();
    refresh();
    // Choosing the provider already selected redraws and clears the error but plays no animation.
    if (!changed)
        return;
    // The content springs to the new provider: the local model's card comes in slightly small, the key card fades
    // in (partly when only its provider changed).
    if (kind == AIProviderKind::localModel)
        enterWithSpring(m_local, {0, 0, 0.98}, Spring::gentle);
    else
        enterWithSpring(m_keyCard, {wasLocal ? 0.0 : 0.4, 0, 1}, Spring::gentle);
}

void AIStepView::refreshStored()
{
    QSet<AIProviderKind> stored;
    for (AIProviderKind kind : AIProviderKinds::allCases()) {
        // The local model counts as stored when its status is available, never from the keyring.
        if (kind == AIProviderKind::localModel) {
            if (m_local->status().isAvailable())
                stored.insert(kind);
            continue;
        }
        // Without a secret store no key provider counts as stored.
        if (!m_services.secrets)
            continue;
        try {
            if (m_services.secrets->read(apiKeyAccount(kind)))
                stored.insert(kind);
        } catch (const Error &) {
            // An unreadable item shows as not stored; saving a key again is the way out.
        }
    }
    // Replaced as a whole, so a provider whose key has gone since the last call drops out.
    m_stored = stored;
}

AIStepView::Primary AIStepView::primaryAction() const
{
    // With the local model selected, a typed key is ignored.
    if (m_selected == AIProviderKind::localModel)
        return Primary::useLocalModel;
    // A typed key always means saving, even for a stored provider: with OpenAI stored and the
    // field empty the action is continueOnly; after typing one character it becomes
    // saveAndContinue.
    if (!m_stored.contains(m_selected) || !m_key->text().isEmpty())
        return Primary::saveAndContinue;
    return Primary::continueOnly;
}

void AIStepView::refresh()
{
    for (ProviderCard *card : std::as_const(m_cards))
        card->setState(card->kind() == m_selected, m_stored.contains(card->kind()));
    const bool local = m_selected == AIProviderKind::localModel;
    // With the key card hidden, focus given to the step goes to the primary button instead.
    setFocusProxy(local ? static_cast<QWidget *>(m_primary) : m_key);
    m_keyCard->setVisible(!local);
    m_local->setVisible(local);
    m_key->setPlaceholderText(aiProviderKeyPlaceholder(m_selected));
    m_getKey->setText(u"Obtenir une clé "_s + displayName(m_selected));
    // The icon and link colour are set on every refresh so that a theme change recolours them.
    m_getKey->setIcon(Symbols::icon(u"arrow.up.right.square", themeColor(ColorToken::brand)));
    QPalette link = m_getKey->palette();
    link.setColor(QPalette::ButtonText, themeColor(ColorToken::brand));
    m_getKey->setPalette(link);
    m_storedPill->setVisible(m_stored.contains(m_selected));
    // The same red as the status banners in the current scheme, applied to both the text and the
    // icon.
    const QColor red = StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
    QPalette p = m_errorText->palette();
    p.setColor(QPalette::WindowText, red);
    m_errorText->setPalette(p);
    // The icon is not kept as a member and is found by the object name set in the constructor.
    if (auto *icon = m_error->findChild<QLabel *>(u"aiKeyErrorIcon"_s))
        icon->setPixmap(Symbols::pixmap(u"exclamationmark.triangle.fill", 14, red, devicePixelRatioF()));

    switch (primaryAction()) {
    case Primary::useLocalModel:
        m_primary->setText(u"Utiliser le modèle local"_s);
        m_primary->setEnabled(m_local->status().isAvailable());
        break;
    case Primary::saveAndContinue:
        m_primary->setText(u"Enregistrer et continuer"_s);
        // Trimmed, so a field of only spaces keeps the button disabled.
        m_primary->setEnabled(!m_key->text().trimmed().isEmpty());
        break;
    case Primary::continueOnly:
        m_primary->setText(u"Continuer"_s);
        m_primary->setEnabled(true);
        break;
    }
}

void AIStepView::activatePrimary()
{
    // Return in the key field and direct callers reach this even when the button is disabled.
    if (!m_primary->isEnabled())
        return;
    switch (primaryAction()) {
    case Primary::useLocalModel:
        if (!keepDefaultProvider(AIProviderKind::localModel))
            return;
        // Disabled before m_onContinue so a second activation cannot mark the step again.
        m_primary->setEnabled(false);
        m_services.progress.markCompleted(OnboardingStep::ai);
        m_onContinue();
        return;
    case Primary::saveAndContinue:
        saveKey();
        return;
    case Primary::continueOnly:
        // A stored provider with nothing typed moves on without writing the setting or marking the
        // step.
        m_onContinue();
        return;
    }
}

void AIStepView::saveKey()
{
    // The trimmed text is what gets saved; an empty result does nothing.
    const QString key = m_key->text().trimmed();
    if (key.isEmpty())
        return;
    // On failure nothing else changes: the key stays typed, the setting unwritten.
    if (!m_services.secrets) {
        showError(u"Le trousseau de clés de cet ordinateur n'est pas disponible."_s);
        return;
    }
    try {
        m_services.secrets->save(key, apiKeyAccount(m_selected));
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    // The key is in the keyring; the step stays until the choice of provider is kept too.
    if (!keepDefaultProvider(m_selected))
        return;
    // The field is emptied only after both the keyring and the setting accepted; refreshStored
    // then refresh show the new check mark and pill before moving on.
    m_key->clear();
    m_error->hide();
    refreshStored();
    refresh();
    m_services.progress.markCompleted(OnboardingStep::ai);
    m_onContinue();
}

void AIStepView::showError(const QString &message)
{
    m_errorText->setText(message);
    m_error->show();
}

bool AIStepView::keepDefaultProvider(AIProviderKind kind)
{
    // Without a settings service, keeping the provider counts as done.
    if (!m_services.settings)
        return true;
    // keepChoice returns a reason when the setting is refused and no value when it was written.
    const std::optional<QString> refused = m_services.settings->keepChoice(AIService::defaultProviderKey,
                                                                           rawValue(kind));
    if (refused)
        showError(*refused);
    return !refused;
}

QWidget *makeAIStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip, GuideCallback onBack)
{
    // The view is created without a parent; whoever receives it takes ownership.
    return new AIStepView(services, std::move(onContinue), std::move(onSkip), std::move(onBack));
}

} // namespace vesko
