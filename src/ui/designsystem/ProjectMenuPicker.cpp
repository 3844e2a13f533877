/*
 * A capsule button that shows the selected project's badge and name, or a placeholder, and opens a
 * menu of the projects it was built with. The selection is an optional identifier that is resolved
 * through the model context on every read, so a project removed from the store reads as null.
 * `sizeHint` and `paintEvent` walk through the same pieces: padding, badge, name and chevron.
 * Choosing a menu entry goes through `setSelection`, which emits `selectionChanged` only when the
 * identifier differs.
 */
#include "ui/designsystem/ProjectMenuPicker.h"

#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/designsystem/ProjectLogo.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {
// The badge side in pixels. It also sets the capsule's height: 26 + 10 = 36.
constexpr qreal kBadge = 26;
const QString kPlaceholder = u"Choisir un projet"_s;
QFont nameFont()
{
    return Theme::systemFont(13, QFont::DemiBold);
}
QFont placeholderFont()
{
    return Theme::systemFont(13, QFont::Medium);
}
} // namespace

ProjectMenuPicker::ProjectMenuPicker(ModelContext &context, QList<PersistentIdentifier> projects, QWidget *parent)
    : QAbstractButton(parent)
    , m_context(context)
    , m_projects(std::move(projects))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Projet"_s);
    connect(this, &QAbstractButton::clicked, this, &ProjectMenuPicker::openMenu);
    // A renamed project changes the text width, so the geometry is recomputed as well as
    // repainted.
    connect(&m_context, &ModelContext::didChange, this, [this] {
        updateGeometry();
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

Project *ProjectMenuPicker::selection() const
{
    return m_selection ? m_context.model<Project>(*m_selection) : nullptr;
}

void ProjectMenuPicker::setSelection(const std::optional<PersistentIdentifier> &project)
{
    // Setting the same identifier again, including nullopt to nullopt, changes nothing and emits
    // no signal.
    if (m_selection == project)
        return;
    m_selection = project;
    // The tooltip becomes empty when there is no selection or the selected project no longer
    // exists.
    setToolTip(selection() ? selection()->name() : QString());
    updateGeometry();
    update();
    Q_EMIT selectionChanged();
}

QMenu *ProjectMenuPicker::buildMenu()
{
    auto *menu = new QMenu(this);
    // The menu is deleted once closed, so each click builds a fresh one from the store's current
    // contents.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PersistentIdentifier &id : std::as_const(m_projects)) {
        const Project *project = m_context.model<Project>(id);
        // Identifiers whose project is gone are skipped silently.
        if (!project)
            continue;
        QAction *action = nullptr;
        if (const std::optional<QImage> logo = projectLogoImage(*project)) {
            // A 32 × 32 image at device pixel ratio 2 appears as a 16-point icon.
            QImage icon = logo->scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            icon.setDevicePixelRatio(2);
            action = menu->addAction(QIcon(QPixmap::fromImage(icon)), project->name());
        } else {
            // Without a logo the emoji becomes part of the action text.
            action = menu->addAction(project->emoji() + u" "_s + project->name());
        }
        // The identifier is captured by value, so the action still selects the right project after
        // this loop ends.
        connect(action, &QAction::triggered, this, [this, id] { setSelection(id); });
    }
    return menu;
}

void ProjectMenuPicker::openMenu()
{
    QMenu *menu = buildMenu();
    // The menu opens 4 pixels below the picker's bottom-left corner.
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

QSize ProjectMenuPicker::sizeHint() const
{
    // The fixed part is 32 points. A selected project whose name is 100 points wide gives 32 + 26
    // + 8 + 100 = 166.
    qreal width = 5 + 10 + 8 + 9;
    if (const Project *project = selection())
        width += kBadge + 8 + QFontMetricsF(nameFont()).horizontalAdvance(project->name());
    else
        width += QFontMetricsF(placeholderFont()).horizontalAdvance(kPlaceholder);
    return QSize(qCeil(width), int(kBadge) + 10);
}

void ProjectMenuPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(themeColor(ColorToken::line), m_hovering ? 0.7 : 0.4));
    // A radius of half the height makes both ends fully round.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    qreal x = 5;
    if (const Project *project = selection()) {
        // The badge is centred vertically and has a corner radius of 7.
        ProjectBadge::paint(p, QRectF(x, (height() - kBadge) / 2, kBadge, kBadge), *project, 7);
        x += kBadge + 8;
        p.setFont(nameFont());
        p.setPen(themeColor(ColorToken::ink));
        const qreal w = QFontMetricsF(nameFont()).horizontalAdvance(project->name());
        // The text box is one point wider than the measured advance.
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, project->name());
        x += w + 8;
    } else {
        x += 5;
        p.setFont(placeholderFont());
        p.setPen(themeColor(ColorToken::inkMuted));
        const qreal w = QFontMetricsF(placeholderFont()).horizontalAdvance(kPlaceholder);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, kPlaceholder);
        x += w + 8;
    }
    // The chevron sits 8 points after the text and is centred vertically.
    p.drawPixmap(QRectF(x, (height() - 9) / 2.0, 9, 9).toRect(),
                 Symbols::pixmap(u"chevron.up.chevron.down", 9, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
}

void ProjectMenuPicker::enterEvent(QEnterEvent *)
{
    // Hovering only changes the background's opacity, from 0.4 to 0.7.
    m_hovering = true;
    update();
}

void ProjectMenuPicker::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

} // namespace vesko
