#pragma once
// The page of one project: its badge, its name and tagline edited in place (every keystroke goes to the model; the
// store saves on its own), the "Lier un réseau" menu, and four tabs: overview, design system, accounts, posts. It
// opens on the overview; a tab's page is built the first time it is shown.
#include "model/store/PersistentIdentifier.h"
#include "ui/networks/ConnectServices.h"
#include "ui/projects/ProjectPostsView.h"
#include "ui/projects/ProjectProfileEditor.h"

#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QStackedWidget;
QT_END_NAMESPACE

namespace vesko {

class LinkNetworkButton;
class ProjectTabBar;

struct ProjectPageServices {
    ConnectServices connect;
    PublishScheduler *scheduler = nullptr;
    ProjectPostsServices::UsageEventSink usageEvents;
    std::function<void(PersistentIdentifier)> openPost;
    // The design-system editor for a project; none: the tab shows its title.
    std::function<QWidget *(PersistentIdentifier)> brandEditor;
    // The profile card's website import; none: the card offers no import.
    ProjectProfileEditor::ImportPanelFactory importPanel;
};

class ProjectDetailView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { overview, brand, accounts, posts };
    static QString label(Tab tab);
    static std::optional<Tab> tabFromLabel(const QString &label);

    ProjectDetailView(ProjectPageServices services, PersistentIdentifier project, QWidget *parent = nullptr);

    Tab currentTab() const { return m_tab; }
    void selectTab(Tab tab);
    QWidget *tabPage(Tab tab) const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *taglineField() const { return m_tagline; }
    LinkNetworkButton *linkButton() const { return m_link; }
    const PersistentIdentifier &project() const { return m_project; }

Q_SIGNALS:
    void titleChanged(const QString &title);

private:
    QWidget *makePage(Tab tab);
    void refreshFromModel();

    ProjectPageServices m_services;
    PersistentIdentifier m_project;
    Tab m_tab = Tab::overview;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_tagline = nullptr;
    LinkNetworkButton *m_link = nullptr;
    ProjectTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHash<int, QWidget *> m_built;
};

} // namespace vesko
