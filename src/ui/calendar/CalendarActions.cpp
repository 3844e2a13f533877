/*
 * Carries out the calendar's actions on posts against the shared model context and a swappable
 * pair of publishing functions. The functions come either from a scheduler through setScheduler,
 * or directly through setPublishing; both emit publishingChanged so views can read menu states
 * again. menuState starts from the status rule, then weighs the in-flight check, whether a publish
 * function exists, the post's networks and any awaiting-user hint. chipMenu and publishNow both
 * consult it, so a menu entry and a direct call refuse the same posts.
 */
#include "ui/calendar/CalendarActions.h"

#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QCoroTask>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace vesko {

CalendarActions::CalendarActions(ModelContext &context, const CalendarScheduling &rules, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_rules(rules)
{
}

void CalendarActions::setScheduler(PublishScheduler *scheduler)
{
    // The old scheduler's inFlightChanged link is dropped before the functions are replaced, so it
    // cannot signal any more.
    disconnect(m_schedulerConnection);
    if (!scheduler) {
        // With no scheduler both functions are empty. Every post then reads as not in flight, and
        // publishing is off.
        m_publishing = {};
        Q_EMIT publishingChanged();
        return;
    }
    // The QPointer turns null when the scheduler is destroyed, so both lambdas then answer false
    // or do nothing.
    QPointer<PublishScheduler> guarded(scheduler);
    m_publishing.isInFlight = [guarded](const PersistentIdentifier &id) { return guarded && guarded->isInFlight(id); };
    // The continuation is empty: the result of the publication is not used here.
    m_publishing.publishNow = [guarded](const PersistentIdentifier &id) {
        if (!guarded)
            return;
        // The scheduler is the task's context: the publication outlives the calendar and its chips.
        QCoro::connect(guarded->publishNow(id), guarded.data(), [] {});
    };
    m_schedulerConnection = connect(scheduler, &PublishScheduler::inFlightChanged, this,
                                    &CalendarActions::publishingChanged);
    Q_EMIT publishingChanged();
}

void CalendarActions::setPublishing(PostPublishing publishing)
{
    // From here on only the emits in this class report publishing changes.
    disconnect(m_schedulerConnection);
    m_publishing = std::move(publishing);
    Q_EMIT publishingChanged();
}

bool CalendarActions::isInFlight(const Post &post) const
{
    // An empty function means no post is in flight.
    return m_publishing.isInFlight && m_publishing.isInFlight(post.persistentModelID());
}

ChipMenuState CalendarActions::menuState(const Post &post) const
{
    // Each step below only turns publishing off or, for awaiting variants, decides it again;
    // deleteEnabled comes from the status rule alone.
    ChipMenuState state = CalendarScheduling::chipMenuState(post.status(), isInFlight(post));
    if (!m_publishing.publishNow)
        state.publishEnabled = false;
    // For example, a post whose networks are all disabled gets the entry off, with the reason as
    // its hint.
    if (state.publishEnabled && !hasEnabledNetwork(post)) {
        state.publishEnabled = false;
        state.publishHint = noEnabledNetworkHint();
    }
    // A variant whose outcome is unknown is never sent from here: the hint says which, and the entry is off when
    // nothing else is left to send.
    if (const QString waiting = SocialPublisher::awaitingUserHint(post); state.publishEnabled && !waiting.isEmpty()) {
        state.publishEnabled = SocialPublisher::hasVariantToSend(post);
        state.publishHint = waiting;
    }
    return state;
}

bool CalendarActions::movePost(Post *post, const QDateTime &date)
{
    if (!post || post->isDeleted())
        return false;
    // The old date, possibly none, is kept so a failed save can put it back.
    const std::optional<QDateTime> before = post->scheduledAt();
    try {
        post->setScheduledAt(date);
        m_context.save();
    } catch (const Error &error) {
        // Only the in-memory value is put back; no second save is attempted.
        post->setScheduledAt(before);
        Q_EMIT errorOccurred(u"Le déplacement n'a pas pu être enregistré : %1"_s.arg(error.message()));
        return false;
    }
    Q_EMIT succeeded();
    return true;
}

void CalendarActions::deletePost(Post *post)
{
    if (!post || post->isDeleted())
        return;
    // Refused before the store is touched, so nothing changes.
    if (isInFlight(*post)) {
        Q_EMIT errorOccurred(u"Cette publication est en cours d'envoi : elle ne peut pas être supprimée maintenant."_s);
        return;
    }
    try {
        // When the save fails, the deletion is left as it is and only the error is reported.
        m_context.deleteObject(post);
        m_context.save();
    } catch (const Error &error) {
        Q_EMIT errorOccurred(u"La suppression n'a pas pu être enregistrée : %1"_s.arg(error.message()));
        return;
    }
    Q_EMIT succeeded();
}

void CalendarActions::publishNow(Post *post)
{
    // The state is checked again at call time, since the post may have changed since the menu
    // opened. This also guarantees publishNow is non-empty before it is called below.
    if (!post || post->isDeleted() || !menuState(*post).publishEnabled)
        return;
    m_publishing.publishNow(post->persistentModelID());
}

void CalendarActions::requestOpen(const Post &post)
{
    Q_EMIT openRequested(post.persistentModelID());
}

// post must be non-null: it is dereferenced at once.
QMenu *CalendarActions::chipMenu(Post *post, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Only the identifier is captured, never the pointer.
    const PersistentIdentifier id = post->persistentModelID();
    const ChipMenuState state = menuState(*post);
    const QColor tint = themeColor(ColorToken::ink);
    // The post is fetched again when an entry is chosen: it may have gone while the menu was open.
    auto find = [this, id] { return m_context.model<Post>(id); };

    QAction *open = menu->addAction(Symbols::icon(u"doc.text.magnifyingglass", tint), u"Ouvrir"_s);
    open->setObjectName(u"open"_s);
    connect(open, &QAction::triggered, this, [this, find] {
        if (Post *p = find())
            requestOpen(*p);
    });
    QAction *publish = menu->addAction(Symbols::icon(u"paperplane", tint), u"Publier maintenant"_s);
    publish->setObjectName(u"publishNow"_s);
    publish->setEnabled(state.publishEnabled);
    publish->setToolTip(state.publishHint);
    // Tool tips are shown only when there is a hint; otherwise they are off for the whole menu.
    menu->setToolTipsVisible(!state.publishHint.isEmpty());
    // find() may return null, and publishNow and deletePost both return at once on null.
    connect(publish, &QAction::triggered, this, [this, find] { publishNow(find()); });
    menu->addSeparator();
    // The trash icon uses a fixed colour, not a theme token.
    QAction *remove = menu->addAction(Symbols::icon(u"trash", QColor(0xD9, 0x30, 0x25)), u"Supprimer"_s);
    remove->setObjectName(u"delete"_s);
    remove->setEnabled(state.deleteEnabled);
    connect(remove, &QAction::triggered, this, [this, find] { deletePost(find()); });
    return menu;
}

} // namespace vesko
