#pragma once
// What the calendar's grids ask for, in one place: moving, deleting and publishing a post, and the requests that
// leave the calendar (create a post, open one, show a day or a month). The grids call it; the calendar page turns
// the requests into navigation and into the signals the application shell answers with the composer and the post
// detail sheet.
//
// A move or a deletion is saved at once; when the save fails the move is undone and errorOccurred() carries a
// French line (a deletion stays pending in the store, which retries the save). Publishing goes through the
// publish scheduler, which owns the task: it runs to its end even when the calendar goes away. While a post is
// being published neither "Publier maintenant" nor "Supprimer" is offered; a post without any enabled network is
// not offered "Publier maintenant" either, with the reason as the entry's tool tip. Main thread only.
#include "model/store/PersistentIdentifier.h"
#include "ui/calendar/CalendarScheduling.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>

QT_BEGIN_NAMESPACE
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class Post;
class PublishScheduler;

// The two things the calendar needs of the publishing engine; tests give their own.
struct PostPublishing {
    std::function<bool(const PersistentIdentifier &)> isInFlight;
    std::function<void(const PersistentIdentifier &)> publishNow;
};

class CalendarActions : public QObject {
    Q_OBJECT
public:
    CalendarActions(ModelContext &context, const CalendarScheduling &rules, QObject *parent = nullptr);

    ModelContext &context() const { return m_context; }
    const CalendarScheduling &rules() const { return m_rules; }

    // Publishing through the scheduler (which must outlive this object), or through the given functions.
    void setScheduler(PublishScheduler *scheduler);
    void setPublishing(PostPublishing publishing);
    bool isInFlight(const Post &post) const;
    ChipMenuState menuState(const Post &post) const;

    // Sets the post's date and saves; false (and errorOccurred) when the save fails, the old date put back.
    bool movePost(Post *post, const QDateTime &date);
    // Refused while the post is being published.
    void deletePost(Post *post);
    void publishNow(Post *post);

    // "Ouvrir", "Publier maintenant", a separator, "Supprimer", with their states read now. The menu is deleted
    // when it closes.
    QMenu *chipMenu(Post *post, QWidget *parent);

    void requestCreation(const QDateTime &date) { Q_EMIT creationRequested(date); }
    void requestOpen(const Post &post);
    void requestDay(const QDateTime &day) { Q_EMIT dayRequested(day); }
    void requestMonth(const QDateTime &month) { Q_EMIT monthRequested(month); }

Q_SIGNALS:
    void creationRequested(const QDateTime &date);
    void openRequested(const vesko::PersistentIdentifier &post);
    void dayRequested(const QDateTime &day);
    void monthRequested(const QDateTime &month);
    void errorOccurred(const QString &message);
    // A post moved or was deleted successfully: an earlier error line no longer applies.
    void succeeded();
    // The set of posts being published changed.
    void publishingChanged();

private:
    ModelContext &m_context;
    const CalendarScheduling &m_rules;
    PostPublishing m_publishing;
    QMetaObject::Connection m_schedulerConnection;
};

} // namespace vesko
