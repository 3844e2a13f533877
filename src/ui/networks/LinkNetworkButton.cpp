#include "ui/networks/LinkNetworkButton.h"

#include "model/Color.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/networks/NetworkConnectTarget.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kLinkConfirmationMs = 2000;
constexpr int kLinkIconSize = 13;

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
    if (const Project *p = m_services.context.model<Project>(m_project))
        setToolTip(u"Relier un compte à "_s + p->name());
    setAccessibleName(u"Lier un réseau"_s);
    m_confirmation.setSingleShot(true);
    m_confirmation.setInterval(kLinkConfirmationMs);
    connect(&m_confirmation, &QTimer::timeout, this, [this]() {
        m_linkedName.reset();
        updateGeometry();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &LinkNetworkButton::openMenu);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString LinkNetworkButton::label() const
{
    return m_linkedName ? *m_linkedName + u" relié"_s : u"Lier un réseau"_s;
}

QSize LinkNetworkButton::sizeHint() const
{
    const QFontMetrics metrics(Theme::systemFont(12, QFont::DemiBold));
    const int horizontal = m_compact ? 7 : 11;
    int width = 2 * horizontal + kLinkIconSize;
    if (!m_compact)
        width += 5 + metrics.horizontalAdvance(label());
    return {width, metrics.height() + 12};
}

QMenu *LinkNetworkButton::buildMenu()
{
    auto *menu = new QMenu(this);
    const Project *project = m_services.context.model<Project>(m_project);
    if (project) {
        const QList<SocialAccount *> linkable = NetworkAccounts::linkableAccounts(
            NetworkAccounts::allByConnectionDate(m_services.context), *project);
        if (!linkable.isEmpty()) {
            addHeading(menu, u"Déjà connectés"_s);
            for (const SocialAccount *account : linkable) {
                const SocialPlatform platform = account->platform();
                QAction *action = menu->addAction(Symbols::icon(symbolName(platform), readableTint(color(platform))),
                                                  account->displayName() + u" · "_s + displayName(platform));
                const PersistentIdentifier id = account->persistentModelID();
                connect(action, &QAction::triggered, this, [this, id]() { reuse(id); });
            }
        }
    }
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

void LinkNetworkButton::reuse(const PersistentIdentifier &accountID)
{
    Project *project = m_services.context.model<Project>(m_project);
    const SocialAccount *account = m_services.context.model<SocialAccount>(accountID);
    if (!project || !account)
        return;
    const QString name = account->displayName();
    NetworkAccounts::linkAccount(*account, *project, m_services.context);
    m_linkedName = name;
    m_confirmation.start();
    updateGeometry();
    update();
}

void LinkNetworkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled, it reads as such: muted ink on a fainter capsule, never the brand's invitation.
    const bool enabled = isEnabled();
    const QColor tint = !enabled       ? themeColor(ColorToken::inkMuted)
                        : m_linkedName ? themeColor(ColorToken::success)
                                       : themeColor(ColorToken::brand);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() ? QPen(tint, 1.5) : Qt::NoPen);
    painter.setBrush(withOpacity(tint, !enabled ? 0.08 : underMouse() ? 0.18 : 0.12));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const int horizontal = m_compact ? 7 : 11;
    const QPixmap icon = Symbols::pixmap(m_linkedName ? u"checkmark.circle.fill" : u"link.badge.plus", kLinkIconSize,
                                         tint, devicePixelRatioF());
    painter.drawPixmap(QPointF(horizontal, (height() - kLinkIconSize) / 2.0), icon);
    if (m_compact)
        return;
    painter.setFont(Theme::systemFont(12, QFont::DemiBold));
    painter.setPen(tint);
    painter.drawText(QRectF(horizontal + kLinkIconSize + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label());
}

} // namespace vesko
