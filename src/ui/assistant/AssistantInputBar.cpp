/*
 * Builds the assistant's input bar and keeps it in step with the prompt controller and the
 * dictation service. InputBarCard paints the raised cards, and the anonymous-namespace buttons
 * paint the suggestion rows, the microphone with its level halo, and the send button. Controller
 * signals drive refresh() and refreshSuggestions(). configureController() installs the
 * controller's accept, move and submit callbacks, so keyboard actions come back into the bar.
 * m_suggestions and m_highlighted are the shared state from which rebuildRows() rebuilds every
 * row. A dictation transcript replaces the field text with m_dictationBase plus the transcript.
 */
#include "ui/assistant/AssistantInputBar.h"

#include "assistant/AssistantMessage.h"
#include "model/Project.h"
#include "ui/assistant/DetectedSummary.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/assistant/SpringValue.h"
#include "ui/designsystem/ProjectLogo.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A raised card: the suggestion panel (radius 14) or the input row (radius 20, brand outline with focus).
class InputBarCard : public QWidget {
public:
    // The focus spring starts at 0, so a new card draws the plain line outline until
    // setFocused(true) moves it toward 1.
    InputBarCard(qreal radius, ShadowLook shadow, QWidget *parent)
        : QWidget(parent)
        , m_radius(radius)
        , m_shadow(shadow)
        , m_focus(new SpringValue(0, this))
    {
    }
    void setFocused(bool focused) { m_focus->moveTo(focused ? 1 : 0); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The face is inset 12 px left and right, 6 px on top and 16 px at the bottom to leave
        // room for the shadow; on a 400×80 card it spans 376×58 from (12,6). The owners' layout
        // margins start with the same 12/6/16.
        const QRectF shape = QRectF(rect()).adjusted(12, 6, -12, -16);
        paintSoftShadow(painter, shape, m_radius, m_shadow);
        // Clamped so a value outside 0..1 cannot over-blend: at 0 the pen is the line colour 1 px
        // wide, at 1 it is half-opaque brand 1.5 px wide.
        const qreal focus = std::clamp(m_focus->value(), 0.0, 1.0);
        painter.setPen(
            QPen(blendColors(themeColor(ColorToken::line), withOpacity(themeColor(ColorToken::brand), 0.5), focus),
                 1 + 0.5 * focus));
        painter.setBrush(themeColor(ColorToken::surfaceRaised));
        painter.drawRoundedRect(shape, m_radius, m_radius);
    }

private:
    qreal m_radius;
    ShadowLook m_shadow;
    SpringValue *m_focus;
};

// A clickable project suggestion. Its highlight is fixed at construction, so moving the highlight
// means rebuilding the rows.
class InputBarSuggestionRow : public QAbstractButton {
public:
    InputBarSuggestionRow(AssistantInputBar::Entry entry, bool highlighted, QWidget *parent)
        : QAbstractButton(parent)
        , m_entry(std::move(entry))
        , m_highlighted(highlighted)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_entry.badge.name);
        setFixedHeight(38);
    }
    QSize sizeHint() const override { return QSize(380, 38); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorToken::brandSoft));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // A 24 px badge centred vertically: (38 − 24) / 2 = 7 px from the top.
        const QRectF badge(8, (height() - 24) / 2.0, 24, 24);
        paintProjectTile(painter, badge, m_entry.badge, 6);
        const qreal textLeft = badge.right() + 10;
        // The 48 px for the "⇥ Tab" hint is reserved only on the highlighted row, so the name is
        // elided before it.
        const qreal hintWidth = m_highlighted ? 48 : 0;
        const QRectF text(textLeft, 0, width() - textLeft - 8 - hintWidth, height());
        painter.setFont(Theme::systemFont(13, QFont::DemiBold));
        painter.setPen(themeColor(ColorToken::ink));
        const bool tagline = !m_entry.tagline.isEmpty();
        // With a tagline, the name sits in the upper half and the tagline in the lower half (at
        // height 38, y 3..19 and 19..35). Without one, the name is centred on the full height.
        painter.drawText(tagline ? text.adjusted(0, 3, 0, -height() / 2.0) : text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_entry.badge.name, Qt::ElideRight, int(text.width())));
        if (tagline) {
            painter.setFont(Theme::systemFont(11));
            painter.setPen(themeColor(ColorToken::inkMuted));
            painter.drawText(text.adjusted(0, height() / 2.0, 0, -3), Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(m_entry.tagline, Qt::ElideRight, int(text.width())));
        }
        if (m_highlighted) {
            painter.setFont(Theme::font(FontToken::appKicker));
            painter.setPen(themeColor(ColorToken::inkMuted));
            painter.drawText(QRectF(width() - 8 - hintWidth, 0, hintWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                             u"⇥ Tab"_s);
        }
    }

private:
    AssistantInputBar::Entry m_entry;
    bool m_highlighted;
};

// The red halo behind the microphone while listening, grown by the voice's level: 1 + 0.6 × level times the button,
// following the level with a 0.12 s ease-out. It lies under the button, wider than it, and takes no clicks.
class InputBarMicHalo : public QWidget {
public:
    static constexpr int reach = 11; // 0.6 × 17 px past the button on each side, rounded up

    // The halo is a child of the button's parent, not of the button, so it can extend past the
    // button's bounds. Its geometry is set only from the event filter, when the button moves or
    // resizes.
    InputBarMicHalo(DictationService *dictation, QWidget *button)
        : QWidget(button->parentWidget())
        , m_dictation(dictation)
        , m_button(button)
        , m_level(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        stackUnder(button);
        button->installEventFilter(this);
        m_level->setDuration(120);
        m_level->setEasingCurve(QEasingCurve::OutQuad);
        m_level->setStartValue(0.0);
        m_level->setEndValue(0.0);
        // Each animation step repaints; paintEvent reads the animation's current value.
        connect(m_level, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(dictation, &DictationService::levelChanged, this, &InputBarMicHalo::follow);
    }
    qreal shownLevel() const { return m_shown; }
    // While hidden, the level is taken at once with no animation. While visible, it animates from
    // the value last painted to the new level, so a level change mid-animation does not jump.
    void follow()
    {
        const qreal level = std::clamp(m_dictation->level(), 0.0, 1.0);
        if (!isVisible()) {
            m_level->stop();
            m_shown = level;
            return;
        }
        m_level->stop();
        m_level->setStartValue(m_shown);
        m_level->setEndValue(level);
        m_level->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // m_shown follows the running animation at paint time, which is where follow() restarts
        // from.
        if (m_level->state() == QAbstractAnimation::Running)
            m_shown = m_level->currentValue().toReal();
        // Nothing is drawn unless listening, though m_shown has already been updated above.
        if (!m_dictation->isListening())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // 17 is the button's own radius: level 0 gives 17 px and level 1 gives 27.2 px, 10.2 px
        // past the button and inside the 11 px reach.
        const qreal radius = 17 * (1.0 + 0.6 * m_shown);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(QColor(0xE5, 0x48, 0x4D), 0.18));
        painter.drawEllipse(QRectF(rect()).center(), radius, radius);
    }
    // Stopping here makes later level changes take the hidden branch of follow() until the halo is
    // shown again.
    void hideEvent(QHideEvent *event) override
    {
        m_level->stop();
        QWidget::hideEvent(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            // The halo grows by reach on each side, for example a 34×34 button becomes 56×56. It
            // is re-stacked so it stays beneath the button after the move.
            setGeometry(m_button->geometry().adjusted(-reach, -reach, reach, reach));
            stackUnder(m_button);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    DictationService *m_dictation;
    QWidget *m_button;
    QVariantAnimation *m_level;
    qreal m_shown = 0;
};

class InputBarMicButton : public QAbstractButton {
public:
    InputBarMicButton(DictationService *dictation, QWidget *parent)
        : QAbstractButton(parent)
        , m_dictation(dictation)
        , m_hover(new SpringValue(0, this))
        , m_listening(new SpringValue(0, this))
    {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Every dictation state change updates the tooltip, the accessible name and the listening
        // spring.
        connect(dictation, &DictationService::stateChanged, this, [this] { refresh(); });
        refresh();
    }

    void refresh()
    {
        const bool listening = m_dictation->isListening();
        setToolTip(listening ? u"Arrêter la dictée"_s : u"Dicter la demande"_s);
        setAccessibleName(toolTip());
        m_listening->moveTo(listening ? 1 : 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool listening = m_dictation->isListening();
        const QColor red(0xE5, 0x48, 0x4D);
        const QPointF centre = QRectF(rect()).center();
        const qreal hover = std::clamp(m_hover->value(), 0.0, 1.0);
        const qreal listen = std::clamp(m_listening->value(), 0.0, 1.0);
        // The fill blends from the resting colour toward red with the listening spring, while the
        // ink and the symbol switch at once from isListening().
        const QColor rest = blendColors(themeColor(ColorToken::canvas), withOpacity(themeColor(ColorToken::line), 0.7),
                                        hover);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blendColors(rest, red, listen));
        painter.drawEllipse(centre, 17, 17);
        QColor ink = listening ? QColor(Qt::white)
                               : blendColors(themeColor(ColorToken::inkMuted), themeColor(ColorToken::ink), hover);
        // A disabled microphone keeps its symbol at 45% opacity.
        if (!isEnabled())
            ink = withOpacity(ink, 0.45);
        const QPixmap symbol = Symbols::pixmap(listening ? u"waveform" : u"mic.fill", 14, ink, devicePixelRatioF());
        painter.drawPixmap(QPointF(centre.x() - 7, centre.y() - 7), symbol);
    }

    void enterEvent(QEnterEvent *event) override
    {
        // Hover only goes to 1 when enabled, so a disabled button keeps its resting fill.
        m_hover->moveTo(isEnabled() ? 1 : 0);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hover->moveTo(0);
        QAbstractButton::leaveEvent(event);
    }

private:
    DictationService *m_dictation;
    SpringValue *m_hover;
    SpringValue *m_listening;
};

class InputBarSendButton : public QAbstractButton {
public:
    explicit InputBarSendButton(QWidget *parent)
        : QAbstractButton(parent)
        , m_scale(new SpringValue(0.92, this))
    {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"Envoyer"_s);
        setAccessibleName(u"Envoyer"_s);
    }
    // Only the symbol changes (stop instead of arrow); whether the button is enabled is decided
    // elsewhere by refresh().
    void setWorking(bool working)
    {
        m_working = working;
        update();
    }
    qreal shownScale() const { return m_scale->value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = isEnabled();
        // At the disabled scale the circle is 17 × 0.92 = 15.64 px.
        const qreal radius = 17 * m_scale->value();
        painter.setPen(Qt::NoPen);
        // A disabled button is drawn in 35% inkMuted with a white symbol.
        painter.setBrush(active ? themeColor(ColorToken::brand) : withOpacity(themeColor(ColorToken::inkMuted), 0.35));
        painter.drawEllipse(QRectF(rect()).center(), radius, radius);
        // The primary buttons' ink: white on the light scheme's brand, dark on the dark scheme's lavender.
        const QPixmap symbol = Symbols::pixmap(m_working ? u"stop.fill" : u"arrow.up", 14,
                                               active ? Theme::instance().onBrand() : QColor(Qt::white),
                                               devicePixelRatioF());
        painter.drawPixmap(QPointF(width() / 2.0 - 7, height() / 2.0 - 7), symbol);
    }

    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_scale->moveTo(isEnabled() ? 1.0 : 0.92);
        QAbstractButton::changeEvent(event);
    }

private:
    bool m_working = false;
    SpringValue *m_scale;
};

} // namespace

AssistantInputBar::Entry AssistantInputBar::entry(const Project &project)
{
    // The badge's identifier is the project's cloud ID; selectSuggestion later looks the project
    // up in the controller by this ID.
    return Entry{PromptBadgeProject{project.cloudID(), project.name(), project.colorHex(), projectLogoImage(project)},
                 project.tagline()};
}

AssistantInputBar::AssistantInputBar(PromptEditorController *controller, std::function<void()> onSend,
                                     std::unique_ptr<DictationService> dictation, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onSend(std::move(onSend))
    , m_dictation(std::move(dictation))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The panel's width cap adds 24 px for the 12 px shadow room on each side. Its margins are the
    // card's shadow insets plus 6 px of padding.
    m_panel = new InputBarCard(14, {QColor(0, 0, 0, 20), 16, {0, 6}}, this);
    m_panel->setMaximumWidth(420 + 24);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(12 + 6, 6 + 6, 12 + 6, 16 + 6);
    panelLayout->setSpacing(2);
    auto *header = new QLabel(u"PROJETS"_s, m_panel);
    header->setFont(Theme::font(FontToken::appKicker));
    header->setContentsMargins(8, 4, 8, 0);
    header->setObjectName(u"suggestionHeader"_s);
    panelLayout->addWidget(header);
    m_panelRows = new QVBoxLayout;
    m_panelRows->setSpacing(2);
    panelLayout->addLayout(m_panelRows);
    layout->addWidget(m_panel, 0, Qt::AlignLeft);
    // The panel stays hidden until refreshSuggestions finds at least one match.
    m_panel->hide();

    m_row = new InputBarCard(20, {QColor(0, 0, 0, 15), 18, {0, 8}}, this);
    auto *row = new QHBoxLayout(m_row);
    // The row's margins are the shadow insets plus 14 px of padding around the field and buttons.
    row->setContentsMargins(12 + 14, 6 + 14, 12 + 14, 16 + 14);
    row->setSpacing(10);
    m_field = new PromptTextView(controller, m_row);
    // The placeholder is a child of the field's viewport and lets clicks through to the field;
    // refresh() shows it only while the text is empty.
    m_placeholder = new QLabel(m_field->viewport());
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setFont(Theme::font(FontToken::appLead));
    m_placeholder->move(5, 3);
    row->addWidget(m_field, 1);
    m_mic = new InputBarMicButton(m_dictation.get(), m_row);
    m_halo = new InputBarMicHalo(m_dictation.get(), m_mic);
    row->addWidget(m_mic, 0, Qt::AlignBottom);
    m_send = new InputBarSendButton(m_row);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    layout->addWidget(m_row);

    m_banner = new StatusBanner(QString(), u"mic.slash.fill"_s, StatusBanner::Tint::orange, this);
    // Its edges line up with the field's card, whose face starts 12 in (the room of its shadow).
    m_banner->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_banner);
    m_banner->hide();

    // Ignoring an entity in the summary is forwarded to the controller, whose entitiesChanged
    // signal then refreshes the summary.
    m_summary = new DetectedSummary([this](const PromptEntity &entity) { m_controller->ignore(entity); }, this);
    layout->addWidget(m_summary);

    connect(m_mic, &QAbstractButton::clicked, this, &AssistantInputBar::toggleDictation);
    connect(m_send, &QAbstractButton::clicked, this, &AssistantInputBar::send);
    connect(m_dictation.get(), &DictationService::stateChanged, this, &AssistantInputBar::refresh);
    connect(controller, &PromptEditorController::textChanged, this, [this] {
        // Typing while dictating ends the dictation: a later transcript would overwrite what was typed.
        if (!m_applyingTranscript && m_dictation->state() != DictationService::State::denied)
            m_dictation->cancel();
        refresh();
    });
    connect(controller, &PromptEditorController::partialWordChanged, this, &AssistantInputBar::refreshSuggestions);
    connect(controller, &PromptEditorController::entitiesChanged, this,
            [this] { m_summary->setEntities(m_controller->entities(), m_controller->projects()); });
    connect(controller, &PromptEditorController::contentHeightChanged, this, &AssistantInputBar::refresh);
    connect(controller, &PromptEditorController::focusChanged, this,
            [this] { static_cast<InputBarCard *>(m_row)->setFocused(m_controller->isFocused()); });
    // The field starts one line high. Each spring step sets its height rounded up, for example
    // 37.2 becomes 38.
    m_field->setFixedHeight(24);
    m_fieldHeight = new SpringValue(24, m_field);
    m_fieldHeight->onChange([this](qreal height) { m_field->setFixedHeight(int(std::ceil(height))); });
    m_panelHeight = new SpringValue(0, m_panel);
    m_panelHeight->onChange([this](qreal height) {
        // Held only while it moves; at rest the panel takes the height of its rows again.
        if (hasRunningSprings(m_panelHeight)) {
            m_panel->setFixedHeight(int(std::ceil(height)));
            return;
        }
        m_panel->setMinimumHeight(0);
        m_panel->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    // The placeholder palette is rebuilt in refresh(), so a theme change recolours it.
    connect(&Theme::instance(), &Theme::changed, this, &AssistantInputBar::refresh);
    // The callbacks are installed before the first refresh, which installs them again.
    configureController();
    refresh();
}

AssistantInputBar::~AssistantInputBar()
{
    // Dictation is cancelled first; the transcript callback given in toggleDictation captures
    // this.
    m_dictation->cancel();
    // The controller usually outlives the bar: leave it no callbacks into a destroyed bar.
    if (!m_controller)
        return;
    m_controller->onSubmit = [] {};
    m_controller->onAcceptSuggestion = [] {};
    m_controller->onMoveSelection = [](int) {};
}

QList<AssistantInputBar::Entry> AssistantInputBar::suggestionsFor(const QString &partialWord,
                                                                  const QList<Entry> &projects)
{
    // Names and the partial word are compared by their projectNameKey as a prefix. A folded word
    // shorter than 2 characters gives no suggestions, even when it starts a name.
    const QString folded = projectNameKey(partialWord);
    QList<Entry> out;
    if (folded.size() < 2)
        return out;
    // Matches keep the order of the projects list.
    for (const Entry &entry : projects) {
        if (projectNameKey(entry.badge.name).startsWith(folded))
            out.append(entry);
    }
    return out;
}

bool AssistantInputBar::canSend() const
{
    // Whitespace-only text cannot be sent; sending is also refused while working or with no AI.
    return m_available && !m_working && !m_controller->text().trimmed().isEmpty();
}

QAbstractButton *AssistantInputBar::sendButton() const
{
    return m_send;
}

QAbstractButton *AssistantInputBar::micButton() const
{
    return m_mic;
}

// The bar keeps the full entries for suggestions but gives the controller only the badges.
// Suggestions and the summary are recomputed against the new list.
void AssistantInputBar::setProjects(const QList<Entry> &projects)
{
    m_projects = projects;
    QList<PromptBadgeProject> badges;
    for (const Entry &entry : projects)
        badges.append(entry.badge);
    m_controller->setProjects(badges);
    refreshSuggestions();
    m_summary->setEntities(m_controller->entities(), m_controller->projects());
}

void AssistantInputBar::setWorking(bool working)
{
    // Unchanged values return early to skip a full refresh.
    if (m_working == working)
        return;
    m_working = working;
    refresh();
}

void AssistantInputBar::setAIAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    refresh();
}

void AssistantInputBar::configureController()
{
    // Runs after every suggestion change and every refresh, so the controller's suggestionsVisible
    // always matches the current list. Submitting from the controller sends only when canSend()
    // allows it.
    m_controller->suggestionsVisible = !m_suggestions.isEmpty();
    m_controller->onAcceptSuggestion = [this] { acceptFromKeyboard(); };
    m_controller->onMoveSelection = [this](int step) { moveHighlight(step); };
    m_controller->onSubmit = [this] {
        if (canSend())
            send();
    };
}

void AssistantInputBar::refreshSuggestions()
{
    // Old and new lists are compared by ID only. The highlight returns to the first row when the
    // IDs change and is kept when the same projects match again.
    const QList<Entry> next = suggestionsFor(m_controller->partialWord(), m_projects);
    QStringList before;
    QStringList after;
    for (const Entry &entry : std::as_const(m_suggestions))
        before.append(entry.badge.id);
    for (const Entry &entry : next)
        after.append(entry.badge.id);
    // Visibility and height are taken before the rows are rebuilt, because rebuilding changes the
    // panel's size.
    const bool stays = m_panel->isVisible() && !next.isEmpty();
    const int heightBefore = m_panel->height();
    m_suggestions = next;
    if (before != after)
        m_highlighted = 0;
    configureController();
    rebuildRows();
    // A list that changes while the panel stays grows or shrinks it with the spring, the bar with it.
    if (stays && before != after) {
        m_panelHeight->jumpTo(heightBefore);
        m_panelHeight->moveTo(m_panel->sizeHint().height());
    }
    setVisibleWithMotion(m_panel, !m_suggestions.isEmpty(), MotionStart{0, 0, 0.95}, Spring::app);
}

void AssistantInputBar::rebuildRows()
{
    // Every layout item is removed. deleteLater defers deletion to the event loop, so a row
    // removed while its own clicked signal is being handled is not destroyed under it.
    while (QLayoutItem *item = m_panelRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Each row captures its index, which stays valid because the rows are rebuilt whenever
    // m_suggestions changes.
    for (qsizetype i = 0; i < m_suggestions.size(); ++i) {
        auto *row = new InputBarSuggestionRow(m_suggestions[i], i == m_highlighted, m_panel);
        connect(row, &QAbstractButton::clicked, this, [this, i] { selectSuggestion(int(i)); });
        m_panelRows->addWidget(row);
    }
}

void AssistantInputBar::refresh()
{
    const bool listening = m_dictation->isListening();
    m_field->setReadOnly(!m_available);
    // Content height is clamped to 24..160: 200 gives 160 and 10 gives 24.
    m_fieldHeight->moveTo(std::clamp(m_controller->contentHeight(), 24.0, 160.0));
    // The placeholder offers an example request when an AI is available and points to the settings
    // otherwise.
    m_placeholder->setText(m_available ? u"Génère 3 publications pour Petalcourt demain à 18h…"_s
                                       : u"Connecte une IA dans les réglages pour discuter"_s);
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, withOpacity(themeColor(ColorToken::inkMuted), 0.8));
    m_placeholder->setPalette(palette);
    m_placeholder->adjustSize();
    m_placeholder->setVisible(m_controller->text().isEmpty());
    // The microphone works only with an AI and while the assistant is not working.
    m_mic->setEnabled(m_available && !m_working);
    m_send->setEnabled(canSend());
    static_cast<InputBarSendButton *>(m_send)->setWorking(m_working);
    const bool refused = m_dictation->state() == DictationService::State::denied;
    m_banner->setText(m_dictation->deniedMessage());
    // The refusal banner is shown only in the denied state; its text is refreshed each time.
    setVisibleWithMotion(m_banner, refused, MotionStart{0}, Spring::app);
    static_cast<InputBarMicButton *>(m_mic)->refresh();
    Q_UNUSED(listening);
    configureController();
    m_row->update();
}

void AssistantInputBar::send()
{
    // Dictation is cancelled before sending, so no later transcript rewrites the sent prompt. A
    // null action is ignored.
    m_dictation->cancel();
    const auto action = m_onSend;
    if (action)
        action();
}

void AssistantInputBar::selectSuggestion(int index)
{
    // Out-of-range indices are ignored, as is an ID the controller no longer knows.
    if (index < 0 || index >= m_suggestions.size())
        return;
    const QString id = m_suggestions[index].badge.id;
    const PromptBadgeProject *project = m_controller->project(id);
    if (project == nullptr)
        return;
    // The project is copied first so insertProject never works from a pointer into the
    // controller's storage.
    const PromptBadgeProject chosen = *project;
    m_field->insertProject(chosen, true);
}

void AssistantInputBar::acceptFromKeyboard()
{
    if (m_suggestions.isEmpty())
        return;
    // A highlight past the end falls back to the first suggestion.
    selectSuggestion(m_highlighted < m_suggestions.size() ? m_highlighted : 0);
}

void AssistantInputBar::moveHighlight(int step)
{
    if (m_suggestions.isEmpty())
        return;
    // The highlight stays within the list: with 3 suggestions, highlight 2 and step +1, it clamps
    // to 2 and returns without rebuilding.
    const int next = std::clamp(m_highlighted + step, 0, int(m_suggestions.size()) - 1);
    if (next == m_highlighted)
        return;
    m_highlighted = next;
    rebuildRows();
}

void AssistantInputBar::toggleDictation()
{
    // Pressing while listening only stops. Otherwise the current text becomes the base, for
    // example "  Bonjour " becomes "Bonjour ", and empty text gives an empty base.
    if (m_dictation->isListening()) {
        m_dictation->stop();
        return;
    }
    const QString trimmed = m_controller->text().trimmed();
    m_dictationBase = trimmed.isEmpty() ? QString() : trimmed + u' ';
    m_dictation->toggle([this](const QString &text) { takeTranscript(text); });
    // Focus is taken only when the field is visible in a window; the cursor then moves to the end.
    if (m_field->window() && m_field->isVisible())
        m_field->setFocus();
    QTextCursor cursor = m_field->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_field->setTextCursor(cursor);
}

void AssistantInputBar::takeTranscript(const QString &text)
{
    // The flag tells the textChanged handler that this change is dictation's own, so it does not
    // cancel the dictation. Each transcript replaces the whole text with base plus transcript.
    m_applyingTranscript = true;
    m_field->setPlainText(m_dictationBase + text);
    m_applyingTranscript = false;
}

qreal AssistantInputBar::haloLevel() const
{
    return static_cast<InputBarMicHalo *>(m_halo)->shownLevel();
}

void AssistantInputBar::hideEvent(QHideEvent *event)
{
    // Hiding the bar always ends any dictation.
    m_dictation->cancel();
    QWidget::hideEvent(event);
}

} // namespace vesko
