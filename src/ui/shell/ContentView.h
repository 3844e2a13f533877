#pragma once
// The main window's content once the first-run guide is finished: the sidebar (header, planning and project rows,
// footer with the getting-started card, "Nouveau projet", feedback and settings gear) and the detail column with
// the page of the selection and the "Nouvelle publication" button (Ctrl+N, disabled without projects), under it a
// notice while the guide's end holds for this session only.
// Pages whose views come later show their title. Sheets are window-modal and opened through factories so their
// own views plug in without touching this class.
#include "ui/shell/ShellServices.h"
#include "ui/shell/SidebarItem.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QAction;
class QDialog;
class QStackedLayout;
QT_END_NAMESPACE

namespace vesko {

class GettingStartedCard;
class IconButton;
class Project;
class Sidebar;
class StatusBanner;
class ThemedButton;

class ContentView : public QWidget {
    Q_OBJECT
public:
    // Makes the new-project sheet; it calls `onCreate` with the new project's identifier once it is saved.
    using NewProjectSheetFactory =
        std::function<QDialog *(QWidget *parent, std::function<void(PersistentIdentifier)> onCreate)>;
    // Makes the composer for the project shown (may be none).
    using ComposerFactory = std::function<QDialog *(QWidget *parent, std::optional<PersistentIdentifier> project)>;

    // Makes the calendar page (the page shown when nothing else is selected).
    using PageFactory = std::function<QWidget *()>;
    // Makes the page of a project that exists.
    using ProjectPageFactory = std::function<QWidget *(PersistentIdentifier project)>;

    explicit ContentView(ShellServices services, QWidget *parent = nullptr);

    void setNewProjectSheetFactory(NewProjectSheetFactory factory) { m_newProjectFactory = std::move(factory); }
    void setComposerFactory(ComposerFactory factory) { m_composerFactory = std::move(factory); }
    // The page shown is rebuilt with it.
    void setCalendarPageFactory(PageFactory factory);
    // Makes the studio page; without one the page shows its title.
    void setStudioPageFactory(PageFactory factory) { m_studioFactory = std::move(factory); }
    // Makes the "Design system" page; without one the page shows its title.
    void setDesignSystemPageFactory(PageFactory factory) { m_designSystemFactory = std::move(factory); }
    // Makes the "Assistant" page; the page shown is rebuilt with it.
    void setAssistantPageFactory(PageFactory factory);
    // The page shown is rebuilt with it when it is a project's.
    void setProjectPageFactory(ProjectPageFactory factory);
    // Makes the settings page (a new one, on its first section, each time settings is selected); without one the
    // page shows its title. The page shown is rebuilt with it when it is the settings'.
    void setSettingsPageFactory(PageFactory factory);
    // Opens a window-modal sheet unless one is already open; it is deleted when closed. False when refused.
    bool presentSheet(QDialog *sheet);

    std::optional<SidebarItem> selection() const { return m_selection; }
    void select(std::optional<SidebarItem> item);
    // The project the selection names, when it still exists.
    Project *currentProject() const;
    QWidget *currentPage() const { return m_page; }
    QString currentPageTitle() const;

    Sidebar *sidebar() const { return m_sidebar; }
    ThemedButton *newPostButton() const { return m_newPost; }
    QAction *newPostAction() const { return m_newPostAction; }
    ThemedButton *newProjectButton() const { return m_newProject; }
    IconButton *feedbackButton() const { return m_feedback; }
    IconButton *settingsButton() const { return m_gear; }
    GettingStartedCard *gettingStartedCard() const { return m_card; }
    // Shown while the guide's end holds for this session only (the settings file refused it); hidden otherwise.
    StatusBanner *guideNotice() const { return m_guideNotice; }
    QDialog *openSheet() const { return m_sheet; }
    bool isSidebarVisible() const;
    void setSidebarVisible(bool visible);

    // The sidebar's delete entry: refused (with a message) while one of the project's posts is being published.
    void deleteProject(const PersistentIdentifier &project);

public Q_SLOTS:
    void showFeedback();
    void showNewProjectSheet();
    void showComposer();

Q_SIGNALS:
    void selectionChanged();

private:
    QWidget *buildSidebarColumn();
    QWidget *buildDetailColumn();
    QWidget *makePage(const std::optional<SidebarItem> &item) const;
    // Builds the shown page again from its factory, keeping the selection.
    void rebuildPage();
    // Builds the shown page again, whatever its kind, and lets the old one go once the new one is in.
    void replacePage();
    // Whether the page on screen is the one of `kind`; a new page factory rebuilds the page only then (a calendar
    // nobody sees would still read every post).
    bool shows(SidebarItem::Kind kind) const;
    void refreshProjectState();
    // The getting-started card, and the notice of a guide's end the settings file did not keep.
    void refreshCard();
    // Opens a window-modal sheet unless one is already open; it is deleted when closed.
    void present(QDialog *sheet);
    void showMessage(const QString &title, const QString &text);

    ShellServices m_services;
    std::optional<SidebarItem> m_selection = SidebarItem{SidebarItem::calendar, {}};
    NewProjectSheetFactory m_newProjectFactory;
    ComposerFactory m_composerFactory;
    PageFactory m_calendarFactory;
    PageFactory m_studioFactory;
    PageFactory m_designSystemFactory;
    PageFactory m_assistantFactory;
    ProjectPageFactory m_projectFactory;
    PageFactory m_settingsFactory;

    QWidget *m_sidebarColumn = nullptr;
    Sidebar *m_sidebar = nullptr;
    GettingStartedCard *m_card = nullptr;
    StatusBanner *m_guideNotice = nullptr;
    ThemedButton *m_newProject = nullptr;
    IconButton *m_feedback = nullptr;
    IconButton *m_gear = nullptr;
    ThemedButton *m_newPost = nullptr;
    QAction *m_newPostAction = nullptr;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_page = nullptr;
    QPointer<QDialog> m_sheet;
};

} // namespace vesko
