/*
 * Fills a list widget with unselectable header rows carrying SectionLabel widgets, four fixed
 * planning rows and one row per stored project, tagging each row with role data (kind, encoded
 * project identifier, symbol name) that the delegate paints from and the selection handler
 * decodes. Project rows are rebuilt from m_firstProjectRow whenever a store change touches
 * projects. m_updating silences the current-item handler while rows are rebuilt or the selection
 * is set from code, so only a user's choice emits selected; the remembered selection is reapplied
 * after each rebuild. A project row's context menu leads to deleteRequested.
 */
#include "ui/shell/Sidebar.h"

#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Headers and the empty-projects note carry -1, which both the delegate and the selection handler
// treat as not a selectable row.
constexpr int kItemRole = Qt::UserRole + 1;    // SidebarItem::Kind, or -1 for headers and notes
constexpr int kProjectRole = Qt::UserRole + 2; // encoded PersistentIdentifier
constexpr int kSymbolRole = Qt::UserRole + 3;

struct PlanningRow {
    QString text;
    QString symbol;
    SidebarItem::Kind kind;
};

// The order here is the order the Planning section shows.
const PlanningRow kPlanning[] = {
    {u"Assistant"_s, u"sparkles"_s, SidebarItem::assistant},
    {u"Studio"_s, u"wand.and.stars"_s, SidebarItem::studio},
    {u"Design system"_s, u"paintpalette"_s, SidebarItem::designSystem},
    {u"Calendrier"_s, u"calendar"_s, SidebarItem::calendar},
};

// Oldest created project first.
bool projectOrder(const Project &a, const Project &b)
{
    return a.createdAt() < b.createdAt();
}

// Rows painted from the theme: a rounded brand-soft highlight for the selection, a line tint on hover.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set by the sidebar; without it, project rows draw their name but no badge.
    ModelContext *store = nullptr;

    // No width of their own: the list lays every row out at its viewport's width, so a long name is elided instead
    // of widening every row (and pushing the headers' counts out of sight).
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Headers and notes keep the style's height; every other row is 32 px tall.
        if (index.data(kItemRole).toInt() < 0)
            return {0, QStyledItemDelegate::sizeHint(option, index).height()};
        return {0, 32};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int kind = index.data(kItemRole).toInt();
        // Rows of kind -1 with no text are headers painted by their widget; the empty-projects
        // note has text, so it goes on to be drawn as muted text.
        if (kind < 0 && index.data(Qt::DisplayRole).toString().isEmpty())
            return; // header rows carry their own widget
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Inset 4 px at each side and 1 px above and below, so highlights of neighbouring rows do
        // not touch.
        const QRectF row = QRectF(option.rect).adjusted(4, 1, -4, -1);
        // Notes never get a highlight, even under the mouse.
        if (kind >= 0 && (option.state & QStyle::State_Selected))
            painter->setBrush(themeColor(ColorToken::brandSoft));
        else if (kind >= 0 && (option.state & QStyle::State_MouseOver))
            painter->setBrush(withOpacity(themeColor(ColorToken::line), 0.6));
        else
            painter->setBrush(Qt::NoBrush);
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(row, 8, 8);

        const bool selected = kind >= 0 && (option.state & QStyle::State_Selected);
        QRectF text = row.adjusted(10, 0, -8, 0);
        if (kind < 0) {
            painter->setFont(Theme::systemFont(12));
            painter->setPen(themeColor(ColorToken::inkMuted));
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        // A 20 × 20 icon box centred vertically; the 16 px symbol is drawn 2 px in, so it sits
        // centred in that box.
        const QRectF icon(text.left(), row.center().y() - 10, 20, 20);
        if (kind == SidebarItem::project) {
            const auto id = PersistentIdentifier::decode(index.data(kProjectRole).toByteArray());
            // An undecodable identifier or a project no longer in the store leaves the icon box
            // empty, but the name is still drawn.
            if (const Project *project = store && id ? store->model<Project>(*id) : nullptr)
                ProjectBadge::paint(*painter, icon, *project, 6);
        } else {
            const QColor tint = selected ? themeColor(ColorToken::brand) : themeColor(ColorToken::inkMuted);
            const QPixmap symbol = Symbols::pixmap(index.data(kSymbolRole).toString(), 16, tint,
                                                   painter->device()->devicePixelRatioF());
            painter->drawPixmap(QPointF(icon.left() + 2, icon.top() + 2), symbol);
        }
        // For a 240 px wide row: the inset leaves 232, the text box starts 10 px in and stops 8 px
        // early, and after the 20 px icon and 9 px gap 185 px remain for the elided name.
        text.setLeft(icon.right() + 9);
        painter->setFont(Theme::systemFont(13, selected ? QFont::DemiBold : QFont::Normal));
        painter->setPen(themeColor(ColorToken::ink));
        const QString label = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                                int(text.width()));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label);
        painter->restore();
    }
};

} // namespace

Sidebar::Sidebar(ModelContext &store, QWidget *parent)
    : QListWidget(parent)
    , m_store(store)
{
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are sized to the viewport and long names elided, so horizontal scrolling is never
    // needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(u"Barre latérale"_s);
    auto *delegate = new SidebarDelegate(this);
    delegate->store = &store;
    setItemDelegate(delegate);

    addHeader(new SectionLabel(u"Planning"_s));
    for (const PlanningRow &row : kPlanning) {
        auto *item = new QListWidgetItem(row.text, this);
        item->setData(kItemRole, int(row.kind));
        item->setData(kSymbolRole, row.symbol);
        item->setToolTip(row.text);
    }
    m_projectsLabel = new SectionLabel(u"Projets"_s, u"0"_s);
    addHeader(m_projectsLabel);
    // Every row from this index on is a project row or the empty note; rows above it are never
    // removed.
    m_firstProjectRow = count();
    refreshProjects();

    // Header rows are skipped, and a project identifier that fails to decode becomes a
    // default-constructed identifier rather than dropping the selection.
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        if (m_updating || !current)
            return;
        const int kind = current->data(kItemRole).toInt();
        if (kind < 0)
            return;
        SidebarItem item{SidebarItem::Kind(kind), {}};
        if (kind == SidebarItem::project)
            item.projectID = PersistentIdentifier::decode(current->data(kProjectRole).toByteArray())
                                 .value_or(PersistentIdentifier());
        // Remembered so a later rebuild can put the highlight back on this row.
        m_selection = item;
        Q_EMIT selected(item);
    });
    // Each change batch of the store reaches onChange.
    connect(&store, &ModelContext::didChange, this, &Sidebar::onChange);
    connect(&Theme::instance(), &Theme::changed, this, &Sidebar::restyle);
    restyle();
}

void Sidebar::restyle()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    setPalette(p);
    // A transparent base and window let what lies behind the list show through; reapplied on each
    // theme change.
    viewport()->setAutoFillBackground(false);
    viewport()->update();
}

void Sidebar::addHeader(SectionLabel *label)
{
    auto *item = new QListWidgetItem(this);
    item->setData(kItemRole, -1);
    item->setFlags(Qt::NoItemFlags);
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    // The item is already counted, so the first header sees 1 and gets 4 px above it, while later
    // headers get 14 px to set sections apart.
    layout->setContentsMargins(10, count() > 1 ? 14 : 4, 10, 4);
    layout->addWidget(label);
    // Width 0, as the delegate's rows, so the header follows the list's width.
    item->setSizeHint(QSize(0, holder->sizeHint().height()));
    setItemWidget(item, holder);
}

QString Sidebar::projectCountText() const
{
    // An empty string when the label has no trailing text.
    return m_projectsLabel->trailing().value_or(QString());
}

void Sidebar::onChange(const ChangeSet &changes)
{
    // A project change rebuilds the rows; a BrandKit change only repaints, since badges are drawn
    // from the store at paint time; any other batch is ignored.
    if (changes.touches(Project::entityDescriptor().name))
        refreshProjects();
    else if (changes.touches(u"BrandKit"_s))
        viewport()->update();
}

void Sidebar::refreshProjects()
{
    // Set before rows are taken out: removing the current item changes the current item, which
    // would otherwise emit selected.
    m_updating = true;
    while (count() > m_firstProjectRow)
        delete takeItem(m_firstProjectRow);
    // Fetched with no filter, sorted with projectOrder.
    const QList<Project *> projects = m_store.fetch<Project>({}, projectOrder);
    setUpdatesEnabled(false);
    m_projectCount = int(projects.size());
    m_projectsLabel->setTrailing(QString::number(m_projectCount));
    for (const Project *project : projects) {
        auto *item = new QListWidgetItem(project->name(), this);
        item->setData(kItemRole, int(SidebarItem::project));
        item->setData(kProjectRole, project->persistentModelID().encoded());
        item->setToolTip(project->name());
    }
    if (projects.isEmpty()) {
        auto *note = new QListWidgetItem(u"Aucun projet pour l'instant"_s, this);
        note->setData(kItemRole, -1);
        note->setFlags(Qt::NoItemFlags);
    }
    setUpdatesEnabled(true);
    m_updating = false;
    // Reapplies the remembered selection; if its project is gone, rowOf finds no row and the list
    // is left with nothing selected, while m_selection still holds the old item.
    setSelection(m_selection);
}

QListWidgetItem *Sidebar::rowOf(const SidebarItem &wanted) const
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem *row = item(i);
        const int kind = row->data(kItemRole).toInt();
        // The stored int is compared with the enum value; headers and notes (-1) never match.
        if (kind != wanted.kind)
            continue;
        // Other kinds match on kind alone; a project row must also decode to the wanted
        // identifier, and an undecodable one never matches.
        if (kind != SidebarItem::project
            || PersistentIdentifier::decode(row->data(kProjectRole).toByteArray()) == wanted.projectID)
            return row;
    }
    return nullptr;
}

void Sidebar::setSelection(std::optional<SidebarItem> wanted)
{
    m_selection = wanted;
    m_updating = true;
    QListWidgetItem *row = wanted ? rowOf(*wanted) : nullptr;
    setCurrentItem(row);
    // With no matching row the selection is cleared explicitly as well.
    if (!row)
        clearSelection();
    m_updating = false;
}

QString Sidebar::deleteEntryText(const QString &projectName, qsizetype postCount)
{
    // For "Été" with 3 posts this gives « Supprimer « Été » et ses 3 publications ».
    if (postCount == 0)
        return u"Supprimer « %1 » (aucune publication)"_s.arg(projectName);
    if (postCount == 1)
        return u"Supprimer « %1 » et sa publication"_s.arg(projectName);
    return u"Supprimer « %1 » et ses %2 publications"_s.arg(projectName).arg(postCount);
}

QMenu *Sidebar::projectMenu(const PersistentIdentifier &id, QWidget *parent)
{
    const Project *project = m_store.model<Project>(id);
    if (!project)
        return nullptr;
    auto *menu = new QMenu(parent);
    QMenu *deletion = menu->addMenu(Symbols::icon(u"trash", themeColor(ColorToken::ink)), u"Supprimer le projet"_s);
    QAction *confirm = deletion->addAction(deleteEntryText(project->name(), project->posts().size()));
    confirm->setObjectName(u"confirmProjectDeletion"_s);
    // The identifier is captured by value, so the signal names the project the menu was built for.
    connect(confirm, &QAction::triggered, this, [this, id] { Q_EMIT deleteRequested(id); });
    // Emitted before the menu is returned, so a receiver can disable the submenu's action before
    // it appears.
    Q_EMIT aboutToShowProjectMenu(id, deletion->menuAction());
    return menu;
}

void Sidebar::contextMenuEvent(QContextMenuEvent *event)
{
    QListWidgetItem *row = itemAt(event->pos());
    // Only project rows have a menu; a right-click anywhere else shows nothing.
    if (!row || row->data(kItemRole).toInt() != SidebarItem::project)
        return;
    const auto id = PersistentIdentifier::decode(row->data(kProjectRole).toByteArray());
    if (!id)
        return;
    // Owned here and destroyed once exec returns.
    const std::unique_ptr<QMenu> menu(projectMenu(*id, this));
    if (menu)
        menu->exec(event->globalPos());
}

void Sidebar::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    // Rows follow the new width at once, header widgets included.
    doItemsLayout();
}

} // namespace vesko
