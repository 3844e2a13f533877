/*
 * Picks which project's brand kit is on screen and shows its editor. `DesignSystemHubRules` holds
 * the two decisions: which index to take from a list of cloudIDs, and getting or creating a
 * project's kit. `BrandKitEditorView` shows an empty state until the kit exists, then stacks a
 * `DesignSystemPage` on top. `DesignSystemHubView` calls `chooseProject` when it is built, on each
 * non-spontaneous show and whenever the store's project list changes. That call lists projects
 * oldest first, rebuilds the picker if the list differs, applies the stored setting and hands the
 * result to `showProject`, which updates the picker, the setting and the editor in that order.
 */
#include "ui/designsystem/DesignSystemHub.h"

#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

// Holds the chosen project's cloudID in `Settings`, not its PersistentIdentifier.
const QString DesignSystemHubView::projectKey = u"vesko.designSystem.projectID"_s;

std::optional<qsizetype> DesignSystemHubRules::choose(const QStringList &cloudIDs, const QString &stored)
{
    if (cloudIDs.isEmpty())
        return std::nullopt;
    // Example: with cloudIDs {"a", "b", "c"}, stored "b" gives 1, stored "z" gives -1 here and
    // therefore 0, and an empty list gives nullopt above.
    const qsizetype found = cloudIDs.indexOf(stored);
    return found >= 0 ? found : 0;
}

BrandKit *DesignSystemHubRules::ensureBrandKit(ModelContext &store, Project &project)
{
    if (BrandKit *kit = project.brandKit())
        return kit;
    // The store makes the kit first and returns its pointer, and only then does the project link
    // to it, so the project always points at a kit the store holds.
    BrandKit *kit = store.insert(BrandKit::makeDefault(project.colorHex()));
    project.setBrandKit(kit);
    return kit;
}

BrandKitEditorView::BrandKitEditorView(DesignSystemServices services, PersistentIdentifier project, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_project(std::move(project))
    , m_stack(new QStackedLayout(this))
    , m_empty(new EmptyStateView(u"paintpalette"_s, u"Aucun design system"_s, QString()))
{
    // The empty state is the first page in the stack, so it stays current until `showPage` adds
    // the real page.
    m_stack->addWidget(m_empty);
    // With no store, `current` is null and the deferred task below returns at once, so the view
    // stays on the empty state.
    const Project *current = m_services.store ? m_services.store->model<Project>(m_project) : nullptr;
    if (current && current->brandKit()) {
        showPage();
        return;
    }
    // The kit is made on the next turn, as a task of the empty state.
    QTimer::singleShot(0, this, [this] {
        // The project is looked up again because it may have been deleted before the timer fires.
        // The timer's context is `this`, so the task does not run if the view is destroyed first.
        Project *current = m_services.store ? m_services.store->model<Project>(m_project) : nullptr;
        if (!current)
            return;
        // The store is non-null here, since `current` can only be found through it.
        DesignSystemHubRules::ensureBrandKit(*m_services.store, *current);
        showPage();
    });
}

void BrandKitEditorView::showPage()
{
    // The page is only built once the kit exists, because `DesignSystemPage` records the kit's
    // identifier when it is constructed.
    m_page = new DesignSystemPage(m_services, m_project);
    m_stack->addWidget(m_page);
    m_stack->setCurrentWidget(m_page);
}

DesignSystemHubView::DesignSystemHubView(DesignSystemServices services, Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_settings(settings)
    , m_header(new QHBoxLayout)
    , m_content(new QStackedLayout)
    , m_empty(new EmptyStateView(u"paintpalette"_s, u"Crée un projet pour définir son design system"_s, QString()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header->setContentsMargins(24, 16, 24, 16);
    m_header->setSpacing(14);
    // Stays empty until `restyle` paints its tile below.
    auto *icon = new QLabel;
    icon->setFixedSize(36, 36);
    m_header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"Design system"_s);
    title->setFont(Theme::systemFont(20, QFont::Bold));
    titles->addWidget(title);
    auto *subtitle = new QLabel(u"L'identité de chaque marque, pour des publications qui lui ressemblent"_s);
    subtitle->setFont(Theme::systemFont(11));
    titles->addWidget(subtitle);
    m_header->addLayout(titles);
    m_header->addStretch(1);
    column->addLayout(m_header);
    // A one-pixel divider. `autoFillBackground` makes the Window colour set by `restyle` actually
    // paint.
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    column->addWidget(rule);
    auto *content = new QWidget;
    content->setLayout(m_content);
    m_content->addWidget(m_empty);
    // Stretch 1 gives the content all the height left under the header.
    column->addWidget(content, 1);

    // Redraws everything that depends on the theme. It runs once now and again on each
    // `Theme::changed`.
    const auto restyle = [this, icon, subtitle, rule] {
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels, then tagged with the ratio so it draws at 36×36
        // logical size. At ratio 2 the buffer is 72×72.
        QPixmap tile(QSize(36, 36) * ratio);
        tile.setDevicePixelRatio(ratio);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawRoundedRect(QRectF(0, 0, 36, 36), 10, 10);
        // A 16-point glyph is centred in the 36-point tile: (36 − 16) / 2 = 10.
        painter.drawPixmap(10, 10, Symbols::pixmap(u"paintpalette", 16, themeColor(ColorToken::brand), ratio));
        painter.end();
        icon->setPixmap(tile);
        QPalette palette = subtitle->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        subtitle->setPalette(palette);
        palette = rule->palette();
        palette.setColor(QPalette::Window, themeColor(ColorToken::line));
        rule->setPalette(palette);
    };
    connect(&Theme::instance(), &Theme::changed, this, restyle);
    restyle();

    if (m_services.store) {
        connect(m_services.store, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
            // Projects added or deleted: the picker lists them again and a deleted choice is replaced.
            const bool listChanged = std::any_of(changes.inserted.begin(), changes.inserted.end(),
                                                 [this](const PersistentIdentifier &id) {
                                                     // An inserted identifier counts only if it resolves
                                                     // to a Project, so other model types are ignored.
                                                     // Deleted identifiers are matched against the listed
                                                     // projects instead of being looked up.
                                                     return m_services.store->model<Project>(id) != nullptr;
                                                 })
                                     || std::any_of(
                                         changes.deleted.begin(), changes.deleted.end(),
                                         [this](const PersistentIdentifier &id) { return m_projects.contains(id); });
            if (listChanged)
                chooseProject();
        });
    }
    // Makes the first choice while the view is being built, before it is ever shown.
    chooseProject();
}

QList<PersistentIdentifier> DesignSystemHubView::projectsOldestFirst() const
{
    QList<PersistentIdentifier> ids;
    if (!m_services.store)
        return ids;
    // The empty first argument applies no filter; the comparator sorts by `createdAt` in ascending
    // order.
    const QList<Project *> projects = m_services.store->fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    for (const Project *project : projects)
        ids.append(project->persistentModelID());
    return ids;
}

void DesignSystemHubView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from outside the application, such as a window being restored.
    // Those keep the current choice.
    if (!event->spontaneous())
        chooseProject();
}

void DesignSystemHubView::chooseProject()
{
    const QList<PersistentIdentifier> projects = projectsOldestFirst();
    // The picker is rebuilt only when the list or its order changes, so returning to the hub
    // reuses the same picker.
    if (projects != m_projects) {
        m_projects = projects;
        rebuildPicker();
    }
    QStringList cloudIDs;
    for (const PersistentIdentifier &id : std::as_const(m_projects))
        cloudIDs.append(m_services.store->model<Project>(id)->cloudID());
    const std::optional<qsizetype> index = DesignSystemHubRules::choose(
        cloudIDs, m_settings.value(projectKey, QString()).toString());
    // The result is nullopt only when there are no projects at all.
    showProject(index ? std::optional<PersistentIdentifier>(m_projects.at(*index)) : std::nullopt);
}

void DesignSystemHubView::rebuildPicker()
{
    // The old picker, and the connection made with it, goes away before a new one is built. With
    // no projects, no picker is left in the header.
    delete m_picker;
    m_picker = nullptr;
    if (m_projects.isEmpty())
        return;
    // Added after the header's stretch, so the picker sits at the trailing edge.
    m_picker = new ProjectMenuPicker(*m_services.store, m_projects);
    m_header->addWidget(m_picker);
    connect(m_picker, &ProjectMenuPicker::selectionChanged, this, [this] {
        // A null selection leaves the current editor in place.
        if (const Project *project = m_picker->selection())
            showProject(project->persistentModelID());
    });
}

void DesignSystemHubView::showProject(const std::optional<PersistentIdentifier> &project)
{
    if (m_picker) {
        // Only the user's picks come back through the picker's signal.
        const QSignalBlocker quiet(m_picker);
        m_picker->setSelection(project);
    }
    if (project) {
        // Every choice is remembered, the first of a visit too, so a stale value does not stay.
        if (const Project *chosen = m_services.store->model<Project>(*project))
            m_settings.setValue(projectKey, chosen->cloudID());
    }
    // Returns early when the same project is chosen and its editor exists, or when no project is
    // chosen either way. On the first call `m_chosen` is nullopt, so any project goes on.
    if (project == m_chosen && (m_editor || !project))
        return;
    m_chosen = project;
    // True only if an editor was on screen, so the first editor of a visit appears without the
    // slide.
    const bool switching = m_editor != nullptr;
    if (m_editor) {
        // The old editor is handed to the leave motion, taken out of the layout and deleted on a
        // later event-loop turn instead of at once.
        leaveWithSpring(m_editor, MotionStart{0}, Spring::gentle);
        m_content->removeWidget(m_editor);
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (!project) {
        m_content->setCurrentWidget(m_empty);
        return;
    }
    auto *holder = new BrandKitEditorView(m_services, *project);
    // The 16-point top margin separates the editor from the header's divider.
    holder->setContentsMargins(0, 16, 0, 0);
    m_editor = holder;
    m_content->addWidget(m_editor);
    m_content->setCurrentWidget(m_editor);
    // Another project's editor slides in from the trailing edge over the one leaving.
    if (switching)
        enterAsOne(m_editor, MotionStart::fromEdge(Qt::RightEdge), Spring::gentle);
}

} // namespace vesko
