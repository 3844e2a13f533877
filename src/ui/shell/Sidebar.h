#pragma once
// The main window's sidebar list: the four planning rows under "Planning" and one row per project (oldest first)
// under "Projets" with their count, or "Aucun projet pour l'instant". Rows follow the store's change batches that
// touch projects or kits; batches of posts cost nothing here. Rows and headers take the list's width, long names
// elided. A project row's context menu holds "Supprimer le projet", a submenu whose one entry names the project and
// the posts that go with it: deleting a brand's whole history takes a deliberate second choice.
#include "ui/shell/SidebarItem.h"

#include <QListWidget>

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

#include <optional>

namespace vesko {

class ModelContext;
class SectionLabel;
struct ChangeSet;

class Sidebar : public QListWidget {
    Q_OBJECT
public:
    explicit Sidebar(ModelContext &store, QWidget *parent = nullptr);

    // Highlights the row of `item`, or none (settings, a project that is gone).
    void setSelection(std::optional<SidebarItem> item);
    int projectCount() const { return m_projectCount; }
    QString projectCountText() const;
    // The row of a project, for tests and the context menu.
    QListWidgetItem *rowOf(const SidebarItem &item) const;
    void refreshProjects();
    // The context menu of a project's row, built now (the caller owns it; null for an unknown project). Its
    // destructive entry emits deleteRequested.
    QMenu *projectMenu(const PersistentIdentifier &project, QWidget *parent);
    // « Supprimer « Nom » et ses 12 publications », worded for one post and for none.
    static QString deleteEntryText(const QString &projectName, qsizetype postCount);

Q_SIGNALS:
    void selected(const vesko::SidebarItem &item);
    void deleteRequested(const vesko::PersistentIdentifier &project);
    // The menu is built when shown: the receiver disables the deletion submenu while the project cannot be deleted.
    void aboutToShowProjectMenu(const vesko::PersistentIdentifier &project, QAction *deleteAction);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onChange(const ChangeSet &changes);
    void addHeader(SectionLabel *label);
    void restyle();

    ModelContext &m_store;
    SectionLabel *m_projectsLabel = nullptr;
    int m_firstProjectRow = 0;
    int m_projectCount = 0;
    std::optional<SidebarItem> m_selection;
    bool m_updating = false;
};

} // namespace vesko
