/*
 * Builds one assistant message row: an avatar, typewriter text, and below it a block holding
 * adjustment notes, an optional questions form and a proposals section whose draft cards sit in a
 * grid. When animated, that block stays hidden until the text finishes. A single-shot timer then
 * reveals the cards one by one and calls onAnimated after the last. Model changes touching the
 * message's post IDs trigger refreshProposals, which refreshes the cards, recounts proposals and
 * relays them out, so cards whose post is gone animate away. keepAll and scheduleAll change posts
 * in bulk, save through the shared context and report failures in the red label.
 */
#include "ui/assistant/AssistantBubble.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/store/ChangeSet.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisual.h"
#include "publishing/PublishScheduler.h"
#include "ui/assistant/DraftCard.h"
#include "ui/assistant/QuestionsForm.h"
#include "ui/assistant/TypewriterText.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/CardGridLayout.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Cards come in from 14 pt lower, faded and at 85 %, and leave fading to 90 %.
const MotionStart kCardArriving{0, 14, 0.85};
const MotionStart kCardLeaving{0, 0, 0.9};

const QColor kBubbleRed(0xE5, 0x48, 0x4D);

// A round 30 px badge: a red triangle on a faint red disc for error messages, otherwise sparkles
// on the brand tint; the 14 px symbol drawn at 8,8 sits centred.
class BubbleAvatar : public QWidget {
public:
    BubbleAvatar(bool error, QWidget *parent)
        : QWidget(parent)
        , m_error(error)
    {
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_error ? withOpacity(kBubbleRed, 0.12) : themeColor(ColorToken::brandSoft));
        painter.drawEllipse(QRectF(rect()));
        const QPixmap symbol = Symbols::pixmap(m_error ? u"exclamationmark.triangle.fill" : u"sparkles", 14,
                                               m_error ? kBubbleRed : themeColor(ColorToken::brand),
                                               devicePixelRatioF());
        painter.drawPixmap(QPointF(8, 8), symbol);
    }

private:
    bool m_error;
};

// Returns true as soon as one variant is enabled; a post with no variants counts as having no
// network, so scheduleAll skips it.
bool bubbleHasEnabledNetwork(const Post &post)
{
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled())
            return true;
    }
    return false;
}

} // namespace

AssistantBubble::AssistantBubble(const AssistantServices &services, AssistantMessage message, bool animate,
                                 std::function<void()> onAnimated, std::function<void(const QString &)> onAnswer,
                                 Timing timing, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_message(std::move(message))
    , m_animate(animate)
    , m_onAnimated(std::move(onAnimated))
    , m_onAnswer(std::move(onAnswer))
    , m_timing(timing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new BubbleAvatar(m_message.isError, this), 0, Qt::AlignTop);
    m_column = new QVBoxLayout;
    m_column->setSpacing(14);
    row->addLayout(m_column, 1);
    row->addSpacing(40);

    // textDidFinish, called when the text completes, shows the block below and starts the card
    // reveal.
    m_text = new TypewriterText(
        m_message.text, animate, [this] { textDidFinish(); }, m_timing.wordMs, this);
    m_text->setFont(Theme::font(FontToken::appLead));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, m_message.isError ? kBubbleRed : themeColor(ColorToken::ink));
    m_text->setPalette(palette);
    m_column->addWidget(m_text);

    // The block under the text reaches past the column by the cards' shadow margins, so that the cards' faces line
    // up with the text and their shadows are not cut; its other content keeps to the column.
    const QMargins shadow = CardGridLayout::cardShadowMargins();
    m_after = new QWidget(this);
    auto *after = new QVBoxLayout(m_after);
    after->setContentsMargins(shadow.left(), 0, shadow.right(), shadow.bottom());
    after->setSpacing(14);
    if (!m_message.adjustments.isEmpty()) {
        auto *notes = new QVBoxLayout;
        notes->setSpacing(4);
        for (const QString &note : std::as_const(m_message.adjustments)) {
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            auto *icon = new QLabel(m_after);
            icon->setPixmap(Symbols::pixmap(u"arrow.uturn.right.circle", 11, themeColor(ColorToken::inkMuted),
                                            devicePixelRatioF()));
            line->addWidget(icon, 0, Qt::AlignTop);
            auto *text = new QLabel(note, m_after);
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            text->setFont(Theme::systemFont(11));
            QPalette muted = text->palette();
            muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
            text->setPalette(muted);
            line->addWidget(text, 1);
            notes->addLayout(line);
        }
        after->addLayout(notes);
    }
    if (!m_message.questions.isEmpty()) {
        m_form = new QuestionsForm(
            m_message.questions,
            [this](const QString &text) {
                // Calling a local copy keeps the std::function alive even if the handler destroys
                // this bubble during the call.
                const auto answer = m_onAnswer;
                if (answer)
                    answer(text);
            },
            m_after);
        after->addWidget(m_form);
    }

    m_proposals = new QWidget(m_after);
    auto *proposals = new QVBoxLayout(m_proposals);
    proposals->setContentsMargins(0, 0, 0, 0);
    proposals->setSpacing(10);
    auto *header = new QHBoxLayout;
    m_proposalsHeader = new SectionLabel(u"Propositions"_s, u"0"_s, m_proposals);
    header->addWidget(m_proposalsHeader, 1);
    m_keepAll = new ThemedButton(u"Tout garder en brouillon"_s, ButtonKind::secondary, true, m_proposals);
    m_scheduleAll = new ThemedButton(u"Tout planifier"_s, ButtonKind::primary, true, m_proposals);
    header->addWidget(m_keepAll);
    header->addWidget(m_scheduleAll);
    proposals->addLayout(header);
    m_grid = new CardGridLayout(250, 12);
    proposals->addLayout(m_grid);
    m_error = new QLabel(m_proposals);
    m_error->setWordWrap(true);
    m_error->setFont(Theme::systemFont(12));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, kBubbleRed);
    m_error->setPalette(red);
    m_error->hide();
    proposals->addWidget(m_error);
    after->addWidget(m_proposals);
    auto *reach = new QVBoxLayout;
    // These negative margins cancel the positive side margins on m_after, so the block's edges
    // reach past the column by the shadow width while its content stays aligned with the text.
    reach->setContentsMargins(-shadow.left(), 0, -shadow.right(), -shadow.bottom());
    reach->addWidget(m_after);
    m_column->addLayout(reach);
    // Without animation the block is shown at once; otherwise textDidFinish reveals it.
    m_after->setVisible(!animate);

    connect(m_keepAll, &QAbstractButton::clicked, this, &AssistantBubble::keepAll);
    connect(m_scheduleAll, &QAbstractButton::clicked, this, &AssistantBubble::scheduleAll);
    m_revealTimer.setSingleShot(true);
    connect(&m_revealTimer, &QTimer::timeout, this, &AssistantBubble::revealNext);
    // Only changes to this message's own posts refresh the cards; one match is enough, hence the
    // early return.
    connect(&m_services.context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        for (const PersistentIdentifier &id : m_message.postIDs) {
            if (changes.updated.contains(id) || changes.deleted.contains(id) || changes.inserted.contains(id)) {
                refreshProposals();
                return;
            }
        }
    });

    for (const PersistentIdentifier &id : std::as_const(m_message.postIDs)) {
        // IDs with no existing post at construction get no card at all, so m_cards can be shorter
        // than postIDs.
        if (m_services.context.model<Post>(id) == nullptr)
            continue;
        auto *card = new DraftCard(
            m_services, id, [this](const QString &text) { showError(text); }, m_proposals);
        m_cards.append(card);
    }
    // Without animation every card counts as revealed; with it, revealNext raises the count by one
    // on each timer tick.
    m_revealed = animate ? 0 : int(m_cards.size());
    refreshProposals();
}

// Cards whose post has since been deleted stay in m_cards but are left out here; the counts and
// bulk actions all work on this filtered list.
QList<DraftCard *> AssistantBubble::cards() const
{
    QList<DraftCard *> out;
    for (DraftCard *card : m_cards) {
        if (card->post() != nullptr)
            out.append(card);
    }
    return out;
}

QString AssistantBubble::proposalsCount() const
{
    return QString::number(cards().size());
}

void AssistantBubble::setFormDisabled(bool disabled)
{
    if (m_form)
        m_form->setDisabledForm(disabled);
}

void AssistantBubble::textDidFinish()
{
    m_textDone = true;
    // Checked before show, so the entrance spring runs only when the block first appears.
    const bool appearing = m_after->isHidden();
    m_after->show();
    if (appearing)
        enterWithSpring(m_after, MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
    if (!m_animate)
        return;
    // With no cards there is nothing to reveal, so onAnimated fires right away.
    if (m_cards.isEmpty()) {
        const auto done = m_onAnimated;
        if (done)
            done();
        return;
    }
    m_revealTimer.start(m_timing.firstCardMs);
}

// Each tick reveals one more card; with three cards the timer fires three times, and the third
// brings m_revealed to 3 and calls onAnimated instead of restarting.
void AssistantBubble::revealNext()
{
    ++m_revealed;
    layoutCards();
    if (m_revealed < m_cards.size()) {
        m_revealTimer.start(m_timing.nextCardMs);
        return;
    }
    const auto done = m_onAnimated;
    if (done)
        done();
}

void AssistantBubble::refreshProposals()
{
    int proposals = 0;
    for (DraftCard *card : std::as_const(m_cards)) {
        // Only cards whose refresh reports a live post are counted, and the bulk buttons show only
        // while at least one proposal remains.
        if (card->refresh()) {
            Post *post = card->post();
            proposals += post->isProposal() ? 1 : 0;
        }
    }
    const QList<DraftCard *> present = cards();
    m_proposals->setVisible(!present.isEmpty());
    m_proposalsHeader->setTrailing(QString::number(present.size()));
    m_keepAll->setVisible(proposals > 0);
    m_scheduleAll->setVisible(proposals > 0);
    layoutCards();
}

// A card is shown only if its post exists and its index is below m_revealed. m_shownCards
// remembers what was shown, so only transitions animate: newly shown cards spring in, newly hidden
// ones spring out within m_proposals, and unchanged ones just get their visibility set. Each card
// joins the grid once, the first time it is laid out.
void AssistantBubble::layoutCards()
{
    const QList<DraftCard *> present = cards();
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        DraftCard *card = m_cards[i];
        const bool shown = present.contains(card) && i < m_revealed;
        if (m_grid->indexOf(card) < 0)
            m_grid->addWidget(card);
        const bool wasShown = m_shownCards.contains(card);
        if (shown && !wasShown) {
            m_shownCards.insert(card);
            card->show();
            enterAsOne(card, kCardArriving, Spring::gentle);
        } else if (!shown && wasShown) {
            // A post deleted meanwhile: its card shrinks away.
            m_shownCards.remove(card);
            leaveWithSpring(card, kCardLeaving, Spring::app, m_proposals);
            card->hide();
        } else {
            card->setVisible(shown);
        }
    }
}

void AssistantBubble::showError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// A success clears any earlier message; a failure puts the store's message in the label and
// returns false.
bool AssistantBubble::saveOrReport()
{
    try {
        m_services.context.save();
        showError(QString());
        return true;
    } catch (const Error &error) {
        showError(u"L'enregistrement a échoué : "_s + error.message());
    }
    return false;
}

void AssistantBubble::keepAll()
{
    const QList<DraftCard *> present = cards();
    int changed = 0;
    for (DraftCard *card : present) {
        Post *post = card->post();
        if (post->isProposal()) {
            post->acceptProposal();
            ++changed;
        }
    }
    // Nothing accepted means nothing to save and no usage event.
    if (changed == 0)
        return;
    const bool saved = saveOrReport();
    refreshProposals();
    if (saved && m_services.usageEvents)
        m_services.usageEvents(u"draft_kept"_s,
                               {{u"source"_s, u"assistant"_s}, {u"count"_s, QString::number(present.size())}});
}

// Schedules every present card that is a proposal or a draft. Cards whose post is already in
// flight with the scheduler, or has no enabled network, are skipped and counted. The rest get an
// automatic visual if needed and their raw status set to scheduled. The no-network message is
// shown whenever something was skipped, and after a save only once the save succeeded, because a
// successful saveOrReport clears the label.
void AssistantBubble::scheduleAll()
{
    const AutoVisual visual(m_services.settings, m_services.usageEvents);
    int count = 0;
    int skipped = 0;
    for (DraftCard *card : cards()) {
        Post *post = card->post();
        // Posts already scheduled or in another status are passed over without counting as
        // skipped.
        if (!post->isProposal() && post->status() != PostStatus::draft)
            continue;
        if ((m_services.scheduler && m_services.scheduler->isInFlight(card->postID()))
            || !bubbleHasEnabledNetwork(*post)) {
            ++skipped;
            continue;
        }
        visual.attachIfNeeded(*post);
        post->acceptProposal();
        post->setStatusRaw(u"scheduled"_s);
        ++count;
    }
    if (count == 0) {
        if (skipped > 0)
            showError(DraftCard::noNetworkText());
        return;
    }
    const bool saved = saveOrReport();
    refreshProposals();
    if (saved && skipped > 0)
        showError(DraftCard::noNetworkText());
    if (saved && m_services.usageEvents)
        m_services.usageEvents(u"post_scheduled"_s,
                               {{u"source"_s, u"assistant"_s}, {u"count"_s, QString::number(count)}});
}

} // namespace vesko
