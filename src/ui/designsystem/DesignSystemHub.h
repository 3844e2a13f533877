#pragma once
// What puts the brand-kit editor on screen. `BrandKitEditorView` shows a project's design-system page, creating the
// project's kit first when it has none (once: a second visit finds it). `DesignSystemHubView` is the "Design system"
// destination: a header with the project picker, then the editor of the chosen project, or an empty state without
// projects. The choice is remembered under `vesko.designSystem.projectID` (the project's cloudID): each visit takes
// the remembered project, else the oldest, and stores what it took, so a stale value is replaced at once. When
// projects are added or deleted while the hub is on screen it chooses again, so it never edits a deleted project.
#include "ui/designsystem/DesignSystemPage.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QStackedLayout;
class QHBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class EmptyStateView;
class ProjectMenuPicker;
class Settings;

namespace DesignSystemHubRules {
// The position of the project to show among projects oldest first: the first whose cloudID equals `stored`
// exactly, else the first; none without projects.
std::optional<qsizetype> choose(const QStringList &cloudIDs, const QString &stored);
// The project's kit, made with the default values in the project's colour when it has none. Never makes two.
BrandKit *ensureBrandKit(ModelContext &store, Project &project);
} // namespace DesignSystemHubRules

class BrandKitEditorView : public QWidget {
    Q_OBJECT
public:
    BrandKitEditorView(DesignSystemServices services, PersistentIdentifier project, QWidget *parent = nullptr);
    // Null while the kit is being made.
    DesignSystemPage *page() const { return m_page; }

private:
    void showPage();
    DesignSystemServices m_services;
    PersistentIdentifier m_project;
    QStackedLayout *m_stack;
    EmptyStateView *m_empty;
    DesignSystemPage *m_page = nullptr;
};

class DesignSystemHubView : public QWidget {
    Q_OBJECT
public:
    static const QString projectKey; // "vesko.designSystem.projectID"

    // `settings` must outlive the view.
    DesignSystemHubView(DesignSystemServices services, Settings &settings, QWidget *parent = nullptr);

    std::optional<PersistentIdentifier> chosenProject() const { return m_chosen; }
    ProjectMenuPicker *picker() const { return m_picker; }
    BrandKitEditorView *editor() const { return m_editor; }
    EmptyStateView *emptyState() const { return m_empty; }
    // Chooses again from the store and the stored setting (each time the hub comes on screen).
    void chooseProject();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<PersistentIdentifier> projectsOldestFirst() const;
    void rebuildPicker();
    void showProject(const std::optional<PersistentIdentifier> &project);

    DesignSystemServices m_services;
    Settings &m_settings;
    QList<PersistentIdentifier> m_projects;
    std::optional<PersistentIdentifier> m_chosen;
    QHBoxLayout *m_header;
    ProjectMenuPicker *m_picker = nullptr;
    QStackedLayout *m_content;
    EmptyStateView *m_empty;
    BrandKitEditorView *m_editor = nullptr;
};

} // namespace vesko
