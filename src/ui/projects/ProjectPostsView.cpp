/*
 * Draws the "Publications" tab: a stacked layout that switches between a list of post cards and an
 * empty state. A delegate paints and measures each card from ProjectPostsModel. A context menu
 * publishes, schedules, returns posts to draft, deletes them or settles unknown outcomes through
 * the injected services. Card heights come from the model's cached outcome-line counts and
 * sentences, so the list lays rows out again only when those change or, while sentences are shown,
 * when its width changes. Clicks first test the "Voir la publication" lines and otherwise call
 * openPost. Menu actions look the post up again by identifier when they fire.
 */
#include "ui/projects/ProjectPostsView.h"

#include "assistant/AssistantFormats.h"
#include "assistant/CalendarContext.h"
#include "model/Color.h"
#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "ui/projects/ProjectPostsModel.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/Pill.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Space between a card's border and its content, on every side.
constexpr int kRowPadding = 14;
// Space below each card, taken out of the row's rectangle so that neighbouring cards do not touch.
constexpr int kRowGap = 8;
// Height of one outcome line; sizeHint, paint and linkAt all step by it.
constexpr int kOutcomeHeight = 18;
// The outcome lines' and the sentence's texts start this far right of the status line, after their symbol.
constexpr int kLineIndent = 19;
// Texts start this far right of the card's inner edge, past the 16-pixel status symbol drawn 2
// pixels in.
constexpr int kTextLeft = 20 + 12;

// How one status is shown: symbol name, pill label and tint. redSymbol draws the symbol in the
// tint rather than in the muted ink, and only the failed status sets it.
struct StatusLook {
    QString symbol;
    QString pill;
    QColor tint;
    bool redSymbol = false;
};

StatusLook lookOf(PostStatus status)
{
    // Resolved for the current scheme on each call, so the colours follow a theme change at the
    // next paint.
    const QColor red = StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
    switch (status) {
    case PostStatus::draft:
        return {u"pencil"_s, u"Brouillon"_s, themeColor(ColorToken::inkMuted)};
    case PostStatus::scheduled:
        return {u"clock"_s, u"Planifié"_s, themeColor(ColorToken::brand)};
    case PostStatus::publishing:
        return {u"arrow.up.circle"_s, u"Publication…"_s, themeColor(ColorToken::brand)};
    case PostStatus::published:
        return {u"checkmark.circle.fill"_s, u"Publié"_s, themeColor(ColorToken::success)};
    case PostStatus::partial:
        return {u"checkmark.circle.badge.xmark"_s, u"Publié en partie"_s,
                StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme())};
    case PostStatus::failed:
        return {u"exclamationmark.triangle.fill"_s, u"Échec"_s, red, true};
    }
    // Reached only for a value outside the enumerators; it falls back to the draft look.
    return {u"pencil"_s, u"Brouillon"_s, themeColor(ColorToken::inkMuted)};
}

// A permalink that may be opened: absolute http(s) with a host.
std::optional<QUrl> openablePermalink(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Strict parsing, so a malformed permalink is refused rather than repaired.
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Relative URLs, other schemes and host-less URLs give nullopt, so the line reads "Publié" and
    // is not clickable.
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The card's height above its outcome lines: title, two body lines, the status line and their gaps.
int cardBaseHeight()
{
    // sizeHint, sentenceRect and linkAt all build on this value, so it has to change along with
    // the title, body and status-line spacing in paint().
    return QFontMetrics(Theme::systemFont(13, QFont::DemiBold)).height()
           + 2 * QFontMetrics(Theme::systemFont(12)).height() + 22 + 12;
}

QFont sentenceFont()
{
    return Theme::systemFont(11);
}

// The sentence's wrapped text box in a card `rowWidth` wide.
QSizeF sentenceTextSize(const QString &sentence, qreal rowWidth)
{
    // Row width less the 1-pixel border inset, both paddings, the text offset and the line indent,
    // with a floor of 40. For a 600-pixel row: 600 − 1 − 28 − 32 − 19 = 520.
    const qreal width = std::max<qreal>(rowWidth - 1 - 2 * kRowPadding - kTextLeft - kLineIndent, 40);
    const QRectF box = QFontMetricsF(sentenceFont())
                           .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap, sentence);
    // At least one line's worth (14) even for text whose metrics come out shorter.
    return {width, std::max<qreal>(box.height(), kOutcomeHeight - 4)};
}

// The room a sentence takes under the outcome lines, its gap above included; none without a sentence.
int sentenceRoom(const QString &sentence, qreal rowWidth)
{
    // Rounded up so that the integer row height never clips the last wrapped line.
    return sentence.isEmpty() ? 0 : int(std::ceil(sentenceTextSize(sentence, rowWidth).height())) + 6;
}

// A list whose rows are laid out again only when a row's height changed: a change of look alone (a status, an
// outcome's text) repaints that row, whatever the number of rows. A card's sentence wraps to the list's width, so a
// change of width lays the rows out again while some card shows one.
class PostsListView : public QListView {
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        // Empty roles or OutcomeLinesRole go through QListView, which lays rows out again. Any
        // other role goes to QAbstractItemView's handler, which skips QListView's own and only
        // updates those rows.
        if (roles.isEmpty() || roles.contains(ProjectPostsModel::OutcomeLinesRole))
            QListView::dataChanged(topLeft, bottomRight, roles);
        else
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            const auto *posts = qobject_cast<const ProjectPostsModel *>(model());
            // Height changes in a resize have no effect on wrapping, and without sentences every
            // row's height is independent of the width.
            if (resize->oldSize().width() != resize->size().width() && posts && posts->hasSentences())
                scheduleDelayedItemsLayout();
        }
        return QListView::viewportEvent(event);
    }
};

class PostCardDelegate : public QStyledItemDelegate {
public:
    // The calendar and base height are taken once, when the delegate is built.
    PostCardDelegate(ProjectPostsModel *model, QListView *list)
        : QStyledItemDelegate(list)
        , m_model(model)
        , m_list(list)
        , m_calendar(CalendarContext::current())
        , m_baseHeight(cardBaseHeight())
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int outcomes = m_model->outcomeLinesAt(index.row());
        // The rows span the list's width.
        const int sentence = sentenceRoom(m_model->sentenceAt(index.row()), m_list->viewport()->width());
        // For base height B, two outcome lines and no sentence: B + 36 + 0 + 28 + 8.
        return {option.rect.width(), m_baseHeight + outcomes * kOutcomeHeight + sentence + 2 * kRowPadding + kRowGap};
    }

    // Where the card in `rowRect` writes its sentence; empty when it has none.
    QRect sentenceRect(const QRect &rowRect, int row) const
    {
        const QString sentence = m_model->sentenceAt(row);
        if (sentence.isEmpty())
            return {};
        // Row top plus the half-pixel inset, the padding, the base height less 4, the outcome
        // lines and the 6-pixel gap that sentenceRoom() counts.
        const qreal top = rowRect.top() + 0.5 + kRowPadding + m_baseHeight - 4
                          + m_model->outcomeLinesAt(row) * kOutcomeHeight + 6;
        const qreal left = rowRect.left() + 0.5 + kRowPadding + kTextLeft + kLineIndent;
        const QSizeF size = sentenceTextSize(sentence, rowRect.width());
        return QRectF(QPointF(left, top), size).toAlignedRect();
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Post *post = m_model->postAt(index.row());
        if (!post)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel border on whole pixels; the bottom also gives up
        // kRowGap.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kRowGap);
        // Needs the mouse tracking switched on in the view's constructor, or no hover state
        // arrives.
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->setPen(QPen(themeColor(hovered ? ColorToken::brand : ColorToken::line), 1));
        painter->setBrush(themeColor(ColorToken::surfaceRaised));
        painter->drawRoundedRect(card, CardFrame::cornerRadius, CardFrame::cornerRadius);

        const StatusLook look = lookOf(post->status());
        const QRectF inner = card.adjusted(kRowPadding, kRowPadding, -kRowPadding, -kRowPadding);
        const qreal dpr = painter->device()->devicePixelRatioF();
        const QColor muted = themeColor(ColorToken::inkMuted);
        // Only the failed look colours its symbol; every other status uses muted ink and lets the
        // pill carry the colour.
        painter->drawPixmap(QPointF(inner.left() + 2, inner.top() + 1),
                            Symbols::pixmap(look.symbol, 16, look.redSymbol ? look.tint : muted, dpr));

        const qreal left = inner.left() + kTextLeft;
        const qreal width = inner.right() - left;
        qreal y = inner.top();
        const QFont titleFont = Theme::systemFont(13, QFont::DemiBold);
        const QFontMetricsF titleMetrics(titleFont);
        painter->setFont(titleFont);
        painter->setPen(themeColor(ColorToken::ink));
        // An empty title still shows a label, so the card never has a blank first line.
        const QString title = post->title().isEmpty() ? u"Sans titre"_s : post->title();
        painter->drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, width));
        y += titleMetrics.height() + 4;

        const QFont bodyFont = Theme::systemFont(12);
        const QFontMetricsF bodyMetrics(bodyFont);
        painter->setFont(bodyFont);
        painter->setPen(muted);
        // The box is exactly two body lines high; elidedBody() shortens the text so it fits.
        const QRectF bodyBox(left, y, width, 2 * bodyMetrics.height());
        painter->drawText(bodyBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          elidedBody(post->body(), bodyFont, width));
        y += 2 * bodyMetrics.height() + 4;

        // Status line: networks, media, date, then the pill at the end.
        qreal x = left;
        const qreal lineHeight = 18;
        // One 18-pixel icon per enabled network, left to right; disabled variants take no room.
        for (const PostVariant *variant : post->variants()) {
            if (!variant->isEnabled())
                continue;
            const SocialPlatform platform = variant->platform();
            painter->drawPixmap(QPointF(x, y + 3),
                                Symbols::pixmap(symbolName(platform), 12, readableTint(color(platform)), dpr));
            x += 18;
        }
        const QFont kicker = Theme::font(FontToken::appKicker);
        const QFontMetricsF kickerMetrics(kicker);
        painter->setFont(kicker);
        painter->setPen(muted);
        // The media count follows a photo symbol, and its measured width sets where the date
        // starts.
        if (const qsizetype media = post->media().size(); media > 0) {
            painter->drawPixmap(QPointF(x, y + 3), Symbols::pixmap(u"photo", 12, muted, dpr));
            x += 15;
            const QString count = QString::number(media);
            painter->drawText(QRectF(x, y, 40, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, count);
            x += kickerMetrics.horizontalAdvance(count) + 8;
        }
        if (const std::optional<QDateTime> date = post->scheduledAt()) {
            // Formatted with the calendar context captured at construction.
            const QString text = AssistantFormats::formatSkeleton(*date, u"dMMMjmm"_s, m_calendar);
            painter->drawText(QRectF(x, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        const QSizeF pill = Pill::measure(look.pill);
        // The pill is right-aligned and centred vertically on the 18-pixel status line.
        const QRectF pillRect(inner.right() - pill.width(), y + (lineHeight - pill.height()) / 2, pill.width(),
                              pill.height());
        Pill::paint(*painter, pillRect, look.pill, look.tint);
        y += lineHeight + 6;

        // One line per network whose publication started.
        const QFont outcomeFont = Theme::systemFont(11);
        painter->setFont(outcomeFont);
        const QColor red = StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
        // The same list the model counts, so the lines drawn match the height that sizeHint gave.
        for (const PostVariant *variant : ProjectPostsModel::startedVariants(*post)) {
            const SocialPlatform platform = variant->platform();
            painter->drawPixmap(QPointF(left, y + 2),
                                Symbols::pixmap(symbolName(platform), 13, readableTint(vesko::color(platform)), dpr));
            QString text;
            QColor color = muted;
            // Pending cannot occur here, since startedVariants() leaves it out. A failure shows
            // the error message on one line, or nothing when there is none.
            switch (variant->publishState()) {
            case PublishState::publishing:
                text = u"Publication…"_s;
                break;
            case PublishState::published:
                // Brand-coloured "Voir la publication" only when the permalink passes
                // openablePermalink(), the same test linkAt() uses for clicks.
                if (openablePermalink(variant->permalink())) {
                    text = u"Voir la publication"_s;
                    color = themeColor(ColorToken::brand);
                } else {
                    text = u"Publié"_s;
                    color = themeColor(ColorToken::success);
                }
                break;
            case PublishState::failed:
                text = variant->errorMessage().value_or(QString()).simplified();
                color = red;
                break;
            case PublishState::pending:
                break;
            }
            painter->setPen(color);
            painter->drawText(QRectF(left + kLineIndent, y, width - kLineIndent, kOutcomeHeight),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetricsF(outcomeFont).elidedText(text, Qt::ElideRight, width - kLineIndent));
            y += kOutcomeHeight;
        }

        // What the post says of what happens to it, whole: red for what failed, orange for what it waits for.
        if (const QRect box = sentenceRect(option.rect, index.row()); !box.isEmpty()) {
            // Failed and partial posts tint the sentence red; any other status tints it orange.
            const bool failed = post->status() == PostStatus::failed || post->status() == PostStatus::partial;
            const QColor tint = StatusBanner::statusColor(failed ? StatusBanner::Tint::red : StatusBanner::Tint::orange,
                                                          Theme::instance().scheme());
            painter->drawPixmap(QPointF(left, box.top() + 1),
                                Symbols::pixmap(u"exclamationmark.triangle.fill"_s, 13, tint, dpr));
            painter->setFont(sentenceFont());
            painter->setPen(tint);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_model->sentenceAt(index.row()));
        }
        painter->restore();
    }

    // The variant whose "Voir la publication" link lies under `point`, when there is one.
    std::optional<QUrl> linkAt(const QRect &rowRect, const QPoint &point, const Post &post) const
    {
        // Walks the outcome lines in paint()'s order, so the row hit maps to the same variant.
        // Only published variants with an openable permalink return a link.
        int y = rowRect.top() + kRowPadding + m_baseHeight - 4;
        for (const PostVariant *variant : ProjectPostsModel::startedVariants(post)) {
            if (point.y() >= y && point.y() < y + kOutcomeHeight && variant->publishState() == PublishState::published)
                return openablePermalink(variant->permalink());
            y += kOutcomeHeight;
        }
        return std::nullopt;
    }

private:
    static QString elidedBody(const QString &body, const QFont &font, qreal width)
    {
        // Two lines at most: the second one ends with an ellipsis when the text goes on.
        const QFontMetricsF metrics(font);
        // The body is flattened to one line of text first; wrapping into the two-line box is left
        // to drawText.
        const QString flat = body.simplified();
        // Text narrower than two widths less four average characters is kept whole. Otherwise it
        // is elided to two widths less six characters, which leaves slack for wrap breaks. For a
        // 200-pixel width and 6-pixel characters: kept up to 376, otherwise cut to 364.
        if (metrics.horizontalAdvance(flat) <= width * 2 - metrics.averageCharWidth() * 4)
            return flat;
        return metrics.elidedText(flat, Qt::ElideRight, width * 2 - metrics.averageCharWidth() * 6);
    }

    ProjectPostsModel *m_model;
    QListView *m_list;
    CalendarContext m_calendar;
    int m_baseHeight;
};

} // namespace

ProjectPostsView::ProjectPostsView(ProjectPostsServices services, PersistentIdentifier project, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_project(std::move(project))
{
    // The model is parented to the view, so both share one lifetime.
    m_model = new ProjectPostsModel(m_services.context, m_project, this);
    m_stack = new QStackedLayout(this);

    auto *listPage = new QWidget(this);
    auto *column = new QVBoxLayout(listPage);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(14);
    m_heading = new SectionLabel(u"Publications"_s, QString(), listPage);
    column->addWidget(m_heading);
    m_list = new PostsListView(listPage);
    m_list->setModel(m_model);
    auto *delegate = new PostCardDelegate(m_model, m_list);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Mouse tracking supplies the hover state that the delegate uses to draw the brand-coloured
    // border.
    m_list->setMouseTracking(true);
    // Rows differ in height with their outcome lines and sentences, so each row is measured on its
    // own.
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The menu is built per click in the lambda below, for the post under the pointer.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(u"Publications"_s);
    column->addWidget(m_list, 1);
    m_stack->addWidget(listPage);

    m_empty = new EmptyStateView(u"square.and.pencil"_s, u"Aucune publication"_s,
                                 u"Crée ta première publication avec Ctrl+N."_s, this);
    m_stack->addWidget(m_empty);

    // clicked gives only the index, so the pointer position is read from the cursor and mapped to
    // the viewport to test the link lines.
    connect(m_list, &QAbstractItemView::clicked, this, [this, delegate](const QModelIndex &index) {
        const Post *post = m_model->postAt(index.row());
        if (!post)
            return;
        const QPoint point = m_list->viewport()->mapFromGlobal(QCursor::pos());
        if (const std::optional<QUrl> link = delegate->linkAt(m_list->visualRect(index), point, *post)) {
            QDesktopServices::openUrl(*link);
            return;
        }
        if (m_services.openPost)
            m_services.openPost(post->persistentModelID());
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QModelIndex index = m_list->indexAt(point);
        // Rows are checked against the model's list so that the indexing below stays in range.
        if (!index.isValid() || index.row() >= m_model->posts().size())
            return;
        QMenu *menu = buildMenu(m_model->posts()[index.row()]);
        // The menu deletes itself on close; buildMenu() makes a new one each time.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(point));
    });
    // Only a model reset can change the row count (moves keep it), so resets alone refresh the
    // heading and the stacked page.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ProjectPostsView::refreshHeading);
    refreshHeading();
}

QRect ProjectPostsView::sentenceRect(int row) const
{
    // The static_cast relies on the constructor having installed a PostCardDelegate on this list.
    const auto *delegate = static_cast<const PostCardDelegate *>(m_list->itemDelegate());
    return delegate->sentenceRect(m_list->visualRect(m_model->index(row)), row);
}

bool ProjectPostsView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void ProjectPostsView::refreshHeading()
{
    const int count = m_model->rowCount();
    m_heading->setTrailing(QString::number(count));
    // Page 0 is the list page, added before the empty state.
    m_stack->setCurrentWidget(count == 0 ? static_cast<QWidget *>(m_empty) : m_stack->widget(0));
}

// The date is checked before the networks, so a post lacking both asks for the date first.
std::optional<QString> ProjectPostsView::scheduleRefusal(const Post &post)
{
    if (!post.scheduledAt())
        return u"Choisis une date de publication pour planifier."_s;
    if (!hasEnabledNetwork(post))
        return noEnabledNetworkHint();
    return std::nullopt;
}

namespace {

// The user's answer is written at once, as the detail sheet does: a quit before the automatic save must not bring
// the question back.
void saveSettledAnswer(ModelContext &context)
{
    // The answer stays in the context even when this save throws.
    try {
        context.save();
    } catch (const Error &) {
        // The automatic save tries again.
    }
}

// The scheduler settles the variant (asking the backend when it holds the post); the answer, or why the backend did
// not take it, is saved once it is.
QCoro::Task<> settleAndSave(ModelContext &context, QPointer<PublishScheduler> scheduler, PersistentIdentifier postID,
                            SocialPlatform platform, UnknownOutcomeAnswer answer)
{
    // The caller has checked that scheduler is set. After the await, the scheduler may be gone,
    // and then nothing is saved.
    co_await scheduler->settleUnknownOutcome(postID, platform, answer);
    if (scheduler)
        saveSettledAnswer(context);
}

} // namespace

// Adds one section per enabled variant that SocialPublisher reports as awaiting the user, with a
// separator after them when there is any.
void ProjectPostsView::addSettleActions(QMenu &menu, const Post &post, bool inFlight)
{
    const PersistentIdentifier postID = post.persistentModelID();
    const QColor ink = themeColor(ColorToken::ink);
    QPointer<PublishScheduler> scheduler(m_services.scheduler);
    bool settled = false;
    for (const PostVariant *variant : post.variants()) {
        if (!variant->isEnabled() || !SocialPublisher::awaitsUser(*variant))
            continue;
        settled = true;
        // Each variant whose outcome is unknown is settled on its own, once the user has looked at the network.
        menu.addSection(displayName(variant->platform()) + u" : résultat inconnu"_s);
        const PersistentIdentifier variantID = variant->persistentModelID();
        QAction *published = menu.addAction(Symbols::icon(u"checkmark", ink), u"Déjà publié"_s);
        published->setObjectName(u"alreadyPublished."_s + rawValue(variant->platform()));
        // This entry works without a scheduler, by marking the variant published locally; it is
        // disabled only while the post is in flight.
        published->setEnabled(!inFlight);
        published->setToolTip(u"Le post est en ligne : il est noté publié, rien n'est envoyé."_s);
        // The variant is looked up again when the action fires, since it may have been deleted
        // while the menu was open.
        connect(published, &QAction::triggered, this, [this, scheduler, postID, variantID]() {
            PostVariant *target = m_services.context.model<PostVariant>(variantID);
            if (!target)
                return;
            if (scheduler) {
                settleAndSave(m_services.context, scheduler, postID, target->platform(),
                              UnknownOutcomeAnswer::alreadyPublished);
                return;
            }
            // Without a scheduler, the answer is recorded on the variant directly and saved at
            // once.
            SocialPublisher::markPublishedByUser(*target);
            saveSettledAnswer(m_services.context);
        });
        QAction *again = menu.addAction(Symbols::icon(u"paperplane", ink), u"Publier à nouveau"_s);
        again->setObjectName(u"publishAgain."_s + rawValue(variant->platform()));
        // Sending again needs the scheduler, so the entry is disabled without one.
        again->setEnabled(scheduler && !inFlight);
        again->setToolTip(u"Le post n'est pas en ligne : il est envoyé une nouvelle fois."_s);
        connect(again, &QAction::triggered, this, [this, scheduler, postID, variantID]() {
            PostVariant *target = m_services.context.model<PostVariant>(variantID);
            // In-flight is checked again at trigger time, since a publication may have started
            // after the menu opened.
            if (!target || !scheduler || scheduler->isInFlight(postID))
                return;
            settleAndSave(m_services.context, scheduler, postID, target->platform(),
                          UnknownOutcomeAnswer::publishAgain);
        });
    }
    if (settled)
        menu.addSeparator();
}

QMenu *ProjectPostsView::buildMenu(const PersistentIdentifier &postID)
{
    // A post that is gone yields an empty menu rather than null, so the caller can show it
    // unconditionally.
    auto *menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    Post *post = m_services.context.model<Post>(postID);
    if (!post)
        return menu;
    const PostStatus status = post->status();
    // Without a scheduler nothing counts as in flight, so only entries that need the scheduler are
    // disabled.
    const bool inFlight = m_services.scheduler && m_services.scheduler->isInFlight(postID);
    const QColor ink = themeColor(ColorToken::ink);

    QAction *publish = menu->addAction(Symbols::icon(u"paperplane", ink), u"Publier maintenant"_s);
    // Refused for published or publishing posts, while in flight, without a scheduler and without
    // an enabled network.
    publish->setEnabled(m_services.scheduler && !inFlight && status != PostStatus::published
                        && status != PostStatus::publishing && hasEnabledNetwork(*post));
    if (!hasEnabledNetwork(*post)) {
        publish->setToolTip(noEnabledNetworkHint());
    } else if (const QString waiting = SocialPublisher::awaitingUserHint(*post); !waiting.isEmpty()) {
        // The variants whose outcome is unknown are settled below; this entry sends only the others.
        publish->setEnabled(publish->isEnabled() && SocialPublisher::hasVariantToSend(*post));
        publish->setToolTip(waiting);
    }
    QPointer<PublishScheduler> scheduler(m_services.scheduler);
    // A QPointer copy, so a click after the scheduler is destroyed does nothing.
    connect(publish, &QAction::triggered, this, [scheduler, postID]() {
        if (scheduler)
            scheduler->publishNow(postID);
    });

    // The settle sections sit between "Publier maintenant" and the status entries.
    addSettleActions(*menu, *post, inFlight);

    // Drafts can be scheduled; scheduled and failed posts can go back to draft; other statuses get
    // neither entry.
    if (status == PostStatus::draft) {
        QAction *schedule = menu->addAction(Symbols::icon(u"clock", ink), u"Planifier"_s);
        const std::optional<QString> refusal = scheduleRefusal(*post);
        schedule->setEnabled(!refusal && !inFlight);
        if (refusal)
            schedule->setToolTip(*refusal);
        connect(schedule, &QAction::triggered, this, [this, postID]() {
            Post *target = m_services.context.model<Post>(postID);
            if (!target || scheduleRefusal(*target))
                return;
            // scheduleRefusal() is checked again at trigger time, as the post may have changed
            // since the menu opened.
            target->setStatus(PostStatus::scheduled);
            // The usage event is sent only when the services provide a callback.
            if (m_services.usageEvents)
                m_services.usageEvents(u"post_scheduled"_s, {{u"source"_s, u"project"_s}, {u"count"_s, u"1"_s}});
        });
    } else if (status == PostStatus::scheduled || status == PostStatus::failed) {
        QAction *draft = menu->addAction(Symbols::icon(u"pencil", ink), u"Repasser en brouillon"_s);
        draft->setEnabled(!inFlight);
        connect(draft, &QAction::triggered, this, [this, postID]() {
            if (Post *target = m_services.context.model<Post>(postID))
                target->setStatus(PostStatus::draft);
        });
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(Symbols::icon(u"trash", ink), u"Supprimer"_s);
    remove->setEnabled(!inFlight);
    // Deletion is refused at trigger time too while the post is being published.
    connect(remove, &QAction::triggered, this, [this, postID]() {
        if (m_services.scheduler && m_services.scheduler->isInFlight(postID))
            return;
        if (Post *target = m_services.context.model<Post>(postID))
            m_services.context.deleteObject(target);
    });
    return menu;
}

} // namespace vesko
