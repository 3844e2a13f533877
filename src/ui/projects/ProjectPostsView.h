#pragma once
// The project page's "Publications" tab: the project's posts as cards (a list view with a painted delegate, so a
// project with thousands of posts opens at once), each with its status, networks, media, date and one outcome line
// per network that started, then the post's sentence (what happens to it) unless its networks' lines already say it;
// a click opens the detail sheet; the context menu publishes now, schedules, sends back to draft or deletes. Actions
// on a post in flight are off; scheduling needs a date and a network switched on.
#include "model/store/PersistentIdentifier.h"

#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QListView;
class QMenu;
class QStackedLayout;
QT_END_NAMESPACE

namespace vesko {

class EmptyStateView;
class ModelContext;
class Post;
class ProjectPostsModel;
class PublishScheduler;
class SectionLabel;

struct ProjectPostsServices {
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;
    ModelContext &context;
    PublishScheduler *scheduler = nullptr; // none: "Publier maintenant" is off
    UsageEventSink usageEvents;
    std::function<void(PersistentIdentifier)> openPost; // the detail sheet
};

class ProjectPostsView : public QWidget {
    Q_OBJECT
public:
    ProjectPostsView(ProjectPostsServices services, PersistentIdentifier project, QWidget *parent = nullptr);

    ProjectPostsModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    bool showsEmptyState() const;
    // Where the row's card writes the post's sentence, in the list's viewport; empty when it shows none.
    QRect sentenceRect(int row) const;
    // The card's menu as it would open now; the caller owns it.
    QMenu *buildMenu(const PersistentIdentifier &post);
    // Why "Planifier" is refused for this post, or nothing when it may be scheduled.
    static std::optional<QString> scheduleRefusal(const Post &post);

private:
    // "Déjà publié" and "Publier à nouveau" for each enabled variant whose outcome is unknown.
    void addSettleActions(QMenu &menu, const Post &post, bool inFlight);
    void refreshHeading();

    ProjectPostsServices m_services;
    PersistentIdentifier m_project;
    ProjectPostsModel *m_model = nullptr;
    QListView *m_list = nullptr;
    SectionLabel *m_heading = nullptr;
    EmptyStateView *m_empty = nullptr;
    QStackedLayout *m_stack = nullptr;
};

} // namespace vesko
