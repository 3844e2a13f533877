/*
 * Builds the main content: a sidebar column and a detail column whose stacked layout keeps one
 * page, the one for m_selection. select() is the path that swaps pages: it builds the new page
 * through makePage (a registered factory, or a TitlePage placeholder), shows it, then lets the old
 * one go. rebuildPage and replacePage force that swap for an unchanged selection when a factory
 * arrives or a project changes. Store and onboarding signals keep the new-post controls, the page
 * and the getting-started card current. Sheets go through present(), which lets only one be open
 * at a time through m_sheet.
 */
#include "ui/shell/ContentView.h"

#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/shell/FeedbackSheet.h"
#include "ui/shell/GettingStartedCard.h"
#include "ui/shell/IconButton.h"
#include "ui/shell/PlaceholderSheet.h"
#include "ui/shell/ProjectDeletion.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/TitlePage.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The sidebar column's own background: the surface, with a hairline on its trailing edge.
class SidebarColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The 1-pixel line is drawn on the rightmost column; the layout's right margin of 1 keeps
    // child widgets off it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeColor(ColorToken::surface));
        painter.fillRect(QRect(width() - 1, 0, 1, height()), themeColor(ColorToken::line));
    }
};

class CanvasColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), themeColor(ColorToken::canvas)); }
};

// Sets the palette's WindowText colour from the current theme; callers run it again on
// Theme::changed, because the colour is read only once per call.
void tintLabel(QLabel *label, ColorToken token)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, themeColor(token));
    label->setPalette(p);
}

} // namespace

// The sidebar column must be built first: refreshProjectState and select need both m_sidebar and
// m_newPost. The initial refreshes bring the new-post controls and the card in line with the
// stored state, and setSelection makes the sidebar show the default calendar selection.
ContentView::ContentView(ShellServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebarColumn());
    layout->addWidget(buildDetailColumn(), 1);

    // Only changes that touch Project entities re-check the new-post controls and the shown
    // project page.
    connect(&m_services.store, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(Project::entityDescriptor().name))
            refreshProjectState();
    });
    connect(&m_services.onboarding, &OnboardingProgress::changed, this, &ContentView::refreshCard);
    refreshCard();
    refreshProjectState();
    m_sidebar->setSelection(m_selection);
}

QWidget *ContentView::buildSidebarColumn()
{
    auto *column = new SidebarColumn;
    m_sidebarColumn = column;
    column->setMinimumWidth(220);
    column->setMaximumWidth(320);
    // Starts at 250 wide, within the 220–320 range set just above.
    column->resize(250, column->height());
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 14, 1, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 16, 10);
    header->setSpacing(9);
    header->addWidget(new AppMark(24));
    auto *name = new QLabel(u"VeskoDesk"_s);
    name->setFont(Theme::systemFont(15, QFont::Bold));
    header->addWidget(name);
    header->addStretch();
    layout->addLayout(header);

    m_sidebar = new Sidebar(m_services.store);
    layout->addWidget(m_sidebar, 1);
    connect(m_sidebar, &Sidebar::selected, this, [this](const SidebarItem &item) { select(item); });
    connect(m_sidebar, &Sidebar::deleteRequested, this, &ContentView::deleteProject);
    // The remove entry is enabled just before the menu shows. deleteProject checks the same
    // condition again, because publishing can start between the menu and the click.
    connect(m_sidebar, &Sidebar::aboutToShowProjectMenu, this, [this](const PersistentIdentifier &id, QAction *remove) {
        const Project *project = m_services.store.model<Project>(id);
        remove->setEnabled(project && ProjectDeletion::canDelete(*project, m_services.publishing));
    });

    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(10);
    m_card = new GettingStartedCard(m_services.onboarding);
    connect(m_card, &GettingStartedCard::clicked, this, [this] {
        // The guide in a sheet, at the first step still to do; finishing it closes the sheet.
        auto *sheet = new QDialog(this);
        sheet->setWindowTitle(u"Démarrage"_s);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *guide = new OnboardingFlowView(guideServices(m_services), true, m_services.onboarding.nextStep(), sheet);
        layout->addWidget(guide);
        connect(guide, &OnboardingFlowView::finished, sheet, &QDialog::accept);
        // When another sheet is already open, present deletes this one at once, so a click on the
        // card does nothing.
        present(sheet);
    });
    footer->addWidget(m_card);
    m_newProject = new ThemedButton(u"Nouveau projet"_s, ButtonKind::primary);
    m_newProject->setIcon(Symbols::icon(u"plus", Qt::white));
    m_newProject->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_newProject, &QPushButton::clicked, this, &ContentView::showNewProjectSheet);
    footer->addWidget(m_newProject);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_feedback = new IconButton(IconButton::Look::feedback);
    connect(m_feedback, &QAbstractButton::clicked, this, &ContentView::showFeedback);
    m_gear = new IconButton(IconButton::Look::gear);
    connect(m_gear, &QAbstractButton::clicked, this, [this] { select(SidebarItem{SidebarItem::settings, {}}); });
    buttons->addStretch();
    buttons->addWidget(m_feedback);
    buttons->addWidget(m_gear);
    buttons->addStretch();
    footer->addLayout(buttons);
    layout->addLayout(footer);

    // The lambda holds the label pointer. Using the column as the connection's context ends the
    // connection when the column is destroyed.
    const auto restyle = [name] { tintLabel(name, ColorToken::ink); };
    restyle();
    connect(&Theme::instance(), &Theme::changed, column, restyle);
    return column;
}

QWidget *ContentView::buildDetailColumn()
{
    auto *column = new CanvasColumn;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 10, 16, 6);
    toolbar->addStretch();
    m_newPost = new ThemedButton(u"Nouvelle publication"_s, ButtonKind::secondary, true);
    m_newPost->setIcon(Symbols::icon(u"square.and.pencil", themeColor(ColorToken::ink)));
    connect(m_newPost, &QPushButton::clicked, this, &ContentView::showComposer);
    toolbar->addWidget(m_newPost);
    layout->addLayout(toolbar);

    // The guide ended without the settings file keeping it: said for the whole session, above every page.
    m_guideNotice = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::orange);
    m_guideNotice->hide();
    auto *notice = new QVBoxLayout;
    notice->setContentsMargins(16, 0, 16, 8);
    notice->addWidget(m_guideNotice);
    layout->addLayout(notice);
    // The icon is drawn with the ink colour of the moment, so it has to be rebuilt when the theme
    // changes.
    connect(&Theme::instance(), &Theme::changed, m_newPost,
            [this] { m_newPost->setIcon(Symbols::icon(u"square.and.pencil", themeColor(ColorToken::ink))); });

    // Added to this widget with a window context, so the shortcut works wherever focus is in the
    // window. refreshProjectState disables it together with the button.
    m_newPostAction = new QAction(u"Nouvelle publication"_s, this);
    m_newPostAction->setShortcut(QKeySequence::New);
    m_newPostAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_newPostAction, &QAction::triggered, this, &ContentView::showComposer);
    addAction(m_newPostAction);

    auto *pages = new QWidget;
    m_pages = new QStackedLayout(pages);
    layout->addWidget(pages, 1);
    // At this point no factory is registered yet, so the first page is the calendar's TitlePage
    // until setCalendarPageFactory replaces it.
    m_page = makePage(m_selection);
    m_pages->addWidget(m_page);
    return column;
}

// isHidden reflects only an explicit hide. The answer therefore holds even before the window
// itself is shown.
bool ContentView::isSidebarVisible() const
{
    return !m_sidebarColumn->isHidden();
}

void ContentView::setSidebarVisible(bool visible)
{
    m_sidebarColumn->setVisible(visible);
}

// Null when the selection is not a project, or when that project is no longer in the store.
Project *ContentView::currentProject() const
{
    if (!m_selection || m_selection->kind != SidebarItem::project)
        return nullptr;
    return m_services.store.model<Project>(m_selection->projectID);
}

// Returns a new parentless widget, which the caller adds to the stack. A project that exists but
// has no factory shows its name; a missing one shows "Projet introuvable". Kinds outside the
// switch fall back to the calendar.
QWidget *ContentView::makePage(const std::optional<SidebarItem> &item) const
{
    const auto calendar = [this]() -> QWidget * {
        return m_calendarFactory ? m_calendarFactory() : new TitlePage(u"Calendrier"_s);
    };
    if (!item)
        return calendar();
    switch (item->kind) {
    case SidebarItem::assistant:
        return m_assistantFactory ? m_assistantFactory() : new TitlePage(u"Assistant"_s);
    case SidebarItem::studio:
        return m_studioFactory ? m_studioFactory() : new TitlePage(u"Studio"_s);
    case SidebarItem::designSystem:
        return m_designSystemFactory ? m_designSystemFactory() : new TitlePage(u"Design system"_s);
    case SidebarItem::calendar:
        return calendar();
    case SidebarItem::settings:
        return m_settingsFactory ? m_settingsFactory() : new TitlePage(u"Réglages"_s);
    case SidebarItem::project:
        if (const Project *project = m_services.store.model<Project>(item->projectID)) {
            if (m_projectFactory)
                return m_projectFactory(item->projectID);
            return new TitlePage(project->name());
        }
        return new TitlePage(u"Projet introuvable"_s, u"questionmark.folder"_s);
    }
    return calendar();
}

// Only TitlePage placeholders have a title. Pages made by factories give an empty string.
QString ContentView::currentPageTitle() const
{
    const auto *page = qobject_cast<TitlePage *>(m_page);
    return page ? page->title() : QString();
}

void ContentView::setProjectPageFactory(ProjectPageFactory factory)
{
    m_projectFactory = std::move(factory);
    if (m_page && m_selection && m_selection->kind == SidebarItem::project)
        rebuildPage();
}

// Clearing m_page makes select rebuild even though the selection is the same. With no page on
// record, select neither removes the old page nor carries focus over, so the old page is removed
// and deleted here instead.
void ContentView::replacePage()
{
    if (!m_page)
        return;
    QWidget *old = m_page;
    m_page = nullptr;
    select(m_selection);
    m_pages->removeWidget(old);
    old->deleteLater();
}

// Clearing the selection makes select see a different value and rebuild. Callers do this only with
// a selection set: with none, select would see the same empty value and return early.
void ContentView::rebuildPage()
{
    const std::optional<SidebarItem> keep = m_selection;
    m_selection.reset();
    select(keep);
}

void ContentView::setSettingsPageFactory(PageFactory factory)
{
    m_settingsFactory = std::move(factory);
    if (m_page && m_selection && m_selection->kind == SidebarItem::settings)
        rebuildPage();
}

void ContentView::setCalendarPageFactory(PageFactory factory)
{
    m_calendarFactory = std::move(factory);
    if (shows(SidebarItem::calendar))
        replacePage();
}

void ContentView::setAssistantPageFactory(PageFactory factory)
{
    m_assistantFactory = std::move(factory);
    if (shows(SidebarItem::assistant))
        replacePage();
}

// Counting no selection as the calendar matches makePage, which builds the calendar when there is
// no item.
bool ContentView::shows(SidebarItem::Kind kind) const
{
    // No selection shows the calendar.
    return m_page && (m_selection ? m_selection->kind : SidebarItem::calendar) == kind;
}

// The sidebar and the gear are updated even when the selection has not changed. The page is
// rebuilt only when the selection differs or no page exists, and selectionChanged is emitted only
// then.
void ContentView::select(std::optional<SidebarItem> item)
{
    const bool same = item == m_selection;
    m_selection = item;
    m_sidebar->setSelection(item);
    m_gear->setActive(item && item->kind == SidebarItem::settings);
    if (same && m_page)
        return;
    QWidget *page = makePage(item);
    // The new page is added and made current before the old one is removed, so the stack never
    // goes empty.
    m_pages->addWidget(page);
    // Read before the switch, because hiding the old page moves the focus away from it.
    const bool pageHadFocus = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    m_pages->setCurrentWidget(page);
    if (pageHadFocus)
        page->setFocus(Qt::OtherFocusReason); // not the first button of the new page's header
    if (m_page) {
        m_pages->removeWidget(m_page);
        // deleteLater defers the deletion to the event loop, so a call that reached here from
        // inside the old page does not destroy it under itself.
        m_page->deleteLater();
    }
    m_page = page;
    Q_EMIT selectionChanged();
}

// The new-post controls follow the sidebar's project count.
void ContentView::refreshProjectState()
{
    const bool hasProjects = m_sidebar->projectCount() > 0;
    m_newPost->setEnabled(hasProjects);
    m_newPostAction->setEnabled(hasProjects);
    m_newPost->setToolTip(hasProjects ? u"Nouvelle publication (Ctrl+N)"_s : u"Crée d'abord un projet"_s);
    // A deleted project shows the empty state; a renamed one keeps its page (typing its name there must not lose
    // the field's focus), unless the page is only its title.
    if (m_selection && m_selection->kind == SidebarItem::project) {
        // Rebuilding is needed only when the project is gone or the page is a placeholder whose
        // title is out of date. For example, a rename from "A" to "B" rebuilds a TitlePage titled
        // "A", but leaves a factory page alone. After a deletion the rebuilt page is titled
        // "Projet introuvable", so later changes leave it as it is.
        const bool titleOnly = qobject_cast<TitlePage *>(m_page) != nullptr;
        const QString wanted = currentProject() ? currentProject()->name() : u"Projet introuvable"_s;
        if ((!currentProject() || titleOnly) && wanted != currentPageTitle())
            rebuildPage();
    }
}

void ContentView::refreshCard()
{
    // The card hides only when completedCount is exactly 5.
    m_card->setVisible(m_services.onboarding.completedCount() != 5);
    const std::optional<QString> &notStored = m_services.onboarding.finishNotStored();
    if (notStored)
        m_guideNotice->setText(*notStored + u" Le guide de démarrage reviendra donc au prochain lancement."_s);
    m_guideNotice->setVisible(notStored.has_value());
}

bool ContentView::presentSheet(QDialog *sheet)
{
    // Read before present, which sets m_sheet when it accepts the sheet.
    const bool free = !m_sheet;
    present(sheet);
    return free;
}

void ContentView::present(QDialog *sheet)
{
    // A refused sheet is deleted at once. The caller must not use it afterwards.
    if (m_sheet) {
        delete sheet;
        return;
    }
    // m_sheet is a QPointer, so when WA_DeleteOnClose deletes the closed sheet it becomes null,
    // which frees the slot for the next sheet. open() returns at once.
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void ContentView::showFeedback()
{
    // The notification of the Help menu opens the form only while this sidebar is on screen.
    if (!isVisible())
        return;
    // Another kind of sheet being open is left to present, which then deletes the new
    // FeedbackSheet.
    if (qobject_cast<FeedbackSheet *>(m_sheet))
        return;
    present(new FeedbackSheet(m_services.account, this));
}

void ContentView::showNewProjectSheet()
{
    // The sheet may call back after this view is gone; the QPointer turns that call into a no-op.
    auto onCreate = [self = QPointer<ContentView>(this)](PersistentIdentifier id) {
        if (self)
            self->select(SidebarItem::forProject(std::move(id)));
    };
    present(m_newProjectFactory ? m_newProjectFactory(this, onCreate)
                                : new PlaceholderSheet(u"Nouveau projet"_s, this));
}

// Returns early without projects, as the disabled button and action do. The composer gets the
// project shown, or none when the selection is not an existing project.
void ContentView::showComposer()
{
    if (m_sidebar->projectCount() == 0)
        return;
    std::optional<PersistentIdentifier> project;
    if (const Project *shown = currentProject())
        project = shown->persistentModelID();
    present(m_composerFactory ? m_composerFactory(this, project)
                              : new PlaceholderSheet(u"Nouvelle publication"_s, this));
}

void ContentView::showMessage(const QString &title, const QString &text)
{
    // Attached dialogs show no window title: the instruction is the box's text, the explanation below it.
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, this);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void ContentView::deleteProject(const PersistentIdentifier &id)
{
    Project *project = m_services.store.model<Project>(id);
    if (!project)
        return;
    if (!ProjectDeletion::canDelete(*project, m_services.publishing)) {
        showMessage(u"Suppression impossible"_s,
                    u"Une publication de ce projet est en cours : réessaie quand elle sera terminée."_s);
        return;
    }
    // The selection moves to the calendar before the deletion, so the project's page is replaced
    // while its project still exists.
    if (m_selection == SidebarItem::forProject(id))
        select(SidebarItem{SidebarItem::calendar, {}});
    const ProjectDeletion::Outcome outcome = ProjectDeletion::run(m_services.store, m_services.secrets, project,
                                                                  m_services.publishing, m_services.cloud);
    // Each error is shown on its own line in one message.
    if (!outcome.errors.isEmpty())
        showMessage(u"Suppression du projet"_s, outcome.errors.join(u'\n'));
}

} // namespace vesko
