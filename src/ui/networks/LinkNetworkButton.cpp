/*
 * Draws and drives the "Lier un réseau" capsule. Each click builds a fresh menu: the reusable
 * accounts link straight to the project, the new-connection entries present a connection sheet. A
 * reuse sets the linked name, which springs the `linkedAmount` property toward 1; `sizeHint`
 * interpolates the width from it and `paintEvent` blends the colour and cross-fades the two looks.
 * The single-shot timer clears the name after two seconds, springing back to 0, while
 * `m_shownName` keeps the name drawn during the return.
 */
#include "ui/networks/LinkNetworkButton.h"

#include "model/Color.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/networks/NetworkConnectTarget.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// How long the confirmation stays before it springs back.
constexpr int kLinkConfirmationMs = 2000;
// Side of the symbol in pixels, shared by the width calculation and the painting.
constexpr int kLinkIconSize = 13;
const QString kLinkLabel = QStringLiteral("Lier un réseau");

// A section heading with room around it (the menu's own section text sits against its frame): muted semibold
// text in a label that takes no clicks.
void addHeading(QMenu *menu, const QString &text)
{
    auto *label = new QLabel(text, menu);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::systemFont(11, QFont::DemiBold));
    label->setContentsMargins(12, 8, 12, 4);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    label->setPalette(palette);
    // Disabled, so the heading cannot be triggered; the text is also set on the action, not only
    // on the label.
    auto *heading = new QWidgetAction(menu);
    heading->setDefaultWidget(label);
    heading->setText(text);
    heading->setEnabled(false);
    menu->addAction(heading);
}

} // namespace

LinkNetworkButton::LinkNetworkButton(ConnectServices services, PersistentIdentifier project, bool compact,
                                     QWidget *parent)
    : QAbstractButton(parent)
    , m_services(std::move(services))
    , m_project(std::move(project))
    , m_compact(compact)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The tooltip is set only when the project exists.
    if (const Project *p = m_services.context.model<Project>(m_project))
        setToolTip(u"Relier un compte à "_s + p->name());
    setAccessibleName(u"Lier un réseau"_s);
    m_confirmation.setSingleShot(true);
    m_confirmation.setInterval(kLinkConfirmationMs);
    // Clearing the name is what springs the look back to the invitation.
    connect(&m_confirmation, &QTimer::timeout, this, [this]() { setLinkedName(std::nullopt); });
    connect(this, &QAbstractButton::clicked, this, &LinkNetworkButton::openMenu);
    // Colours are read at paint time, so a theme change only needs a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString LinkNetworkButton::confirmationLabel() const
{
    // Uses `m_shownName`, not `m_linkedName`, so the text survives the clear while the
    // confirmation fades out.
    return m_shownName + u" relié"_s;
}

int LinkNetworkButton::widthFor(const QString &label) const
{
    // Compact: 2×7 + 13 = 27 px with no text; otherwise 2×11 + 13 + 5 = 40 px plus the text's
    // advance.
    const int horizontal = m_compact ? 7 : 11;
    int width = 2 * horizontal + kLinkIconSize;
    if (!m_compact)
        width += 5 + QFontMetrics(Theme::systemFont(12, QFont::DemiBold)).horizontalAdvance(label);
    return width;
}

QSize LinkNetworkButton::sizeHint() const
{
    const qreal amount = std::clamp(m_linkedAmount, 0.0, 1.0);
    // Linear between the two widths: with labels 120 and 160 px wide and amount 0.5, the hint is
    // 140 px, rounded up.
    const qreal width = widthFor(kLinkLabel) + (widthFor(confirmationLabel()) - widthFor(kLinkLabel)) * amount;
    return {int(std::ceil(width)), QFontMetrics(Theme::systemFont(12, QFont::DemiBold)).height() + 12};
}

void LinkNetworkButton::setLinkedAmount(qreal amount)
{
    // `updateGeometry` makes the layout reread the size hint at each step of the spring.
    m_linkedAmount = amount;
    updateGeometry();
    update();
}

void LinkNetworkButton::setLinkedName(std::optional<QString> name)
{
    m_linkedName = std::move(name);
    // A cleared name leaves `m_shownName` unchanged, which keeps the leaving confirmation
    // readable.
    if (m_linkedName)
        m_shownName = *m_linkedName;
    springOrSet(this, "linkedAmount", m_linkedName ? 1.0 : 0.0, Spring::app, isVisible());
}

QMenu *LinkNetworkButton::buildMenu()
{
    auto *menu = new QMenu(this);
    const Project *project = m_services.context.model<Project>(m_project);
    if (project) {
        // The "Déjà connectés" section, heading included, appears only when at least one account
        // can be linked to this project.
        const QList<SocialAccount *> linkable = NetworkAccounts::linkableAccounts(
            NetworkAccounts::allByConnectionDate(m_services.context), *project);
        if (!linkable.isEmpty()) {
            addHeading(menu, u"Déjà connectés"_s);
            for (const SocialAccount *account : linkable) {
                const SocialPlatform platform = account->platform();
                QAction *action = menu->addAction(Symbols::icon(symbolName(platform), readableTint(color(platform))),
                                                  account->displayName() + u" · "_s + displayName(platform));
                const PersistentIdentifier id = account->persistentModelID();
                // Captures the identifier rather than the account, so `reuse` looks it up again
                // when triggered.
                connect(action, &QAction::triggered, this, [this, id]() { reuse(id); });
            }
        }
    }
    // At this point the menu is non-empty only if the reuse section was added.
    if (!menu->isEmpty())
        menu->addSeparator();
    addHeading(menu, u"Nouvelle connexion"_s);
    const struct {
        const char16_t *text;
        const char16_t *symbol;
        NetworkConnectTarget target;
    } entries[] = {{u"Facebook et Instagram", u"f.circle.fill", NetworkConnectTarget::meta},
                   {u"LinkedIn", u"briefcase.circle.fill", NetworkConnectTarget::linkedin},
                   {u"X", u"x.circle.fill", NetworkConnectTarget::x},
                   {u"TikTok", u"music.note.tv.fill", NetworkConnectTarget::tiktok}};
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(Symbols::icon(QString::fromUtf16(entry.symbol), themeColor(ColorToken::ink)),
                                          QString::fromUtf16(entry.text));
        const NetworkConnectTarget target = entry.target;
        connect(action, &QAction::triggered, this,
                [this, target]() { NetworkConnectTargets::present(target, m_services, m_project, window()); });
    }
    return menu;
}

void LinkNetworkButton::openMenu()
{
    QMenu *menu = buildMenu();
    // A menu is built for each opening, so it deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opens 4 px under the capsule's bottom-left corner.
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

void LinkNetworkButton::reuse(const PersistentIdentifier &accountID)
{
    Project *project = m_services.context.model<Project>(m_project);
    const SocialAccount *account = m_services.context.model<SocialAccount>(accountID);
    // An account or project gone since the menu opened makes the entry do nothing.
    if (!project || !account)
        return;
    const QString name = account->displayName();
    NetworkAccounts::linkAccount(*account, *project, m_services.context);
    setLinkedName(name);
    // A second reuse within two seconds restarts the countdown.
    m_confirmation.start();
}

void LinkNetworkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled, it reads as such: muted ink on a fainter capsule, never the brand's invitation.
    const bool enabled = isEnabled();
    // Clamped so values outside 0–1 never push the blend or the opacities out of range.
    const qreal linked = std::clamp(m_linkedAmount, 0.0, 1.0);
    const QColor tint = !enabled ? themeColor(ColorToken::inkMuted)
                                 : blendColors(themeColor(ColorToken::brand), themeColor(ColorToken::success), linked);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() ? QPen(tint, 1.5) : Qt::NoPen);
    // Fill opacity 0.08 when disabled, 0.18 under the mouse, 0.12 otherwise.
    painter.setBrush(withOpacity(tint, !enabled ? 0.08 : underMouse() ? 0.18 : 0.12));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // Cuts the text off at the capsule's edge while the width is still growing.
    painter.setClipRect(rect());
    const int horizontal = m_compact ? 7 : 11;
    const QPointF iconCentre(horizontal + kLinkIconSize / 2.0, height() / 2.0);
    // One look replaces the other: the leaving symbol shrinks and fades while the coming one grows in.
    const auto drawLook = [&](const QString &symbol, const QString &text, qreal weight) {
        // A look that has almost faded out is skipped entirely.
        if (weight <= 0.001)
            return;
        painter.save();
        painter.setOpacity(weight);
        painter.save();
        painter.translate(iconCentre);
        // The symbol scales from half size at weight 0 to full size at weight 1.
        const qreal scale = 0.5 + 0.5 * weight;
        painter.scale(scale, scale);
        painter.drawPixmap(QPointF(-kLinkIconSize / 2.0, -kLinkIconSize / 2.0),
                           Symbols::pixmap(symbol, kLinkIconSize, tint, devicePixelRatioF()));
        painter.restore();
        if (!m_compact) {
            painter.setFont(Theme::systemFont(12, QFont::DemiBold));
            painter.setPen(tint);
            painter.drawText(QRectF(horizontal + kLinkIconSize + 5, 0, width(), height()),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter.restore();
    };
    // The two weights always add up to 1, so halfway through each look is drawn at half opacity.
    drawLook(u"link.badge.plus"_s, kLinkLabel, 1 - linked);
    drawLook(u"checkmark.circle.fill"_s, confirmationLabel(), linked);
}

} // namespace vesko
