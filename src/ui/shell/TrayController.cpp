/*
 * Builds the tray icon, its two-item context menu and the popup window, and shows the popup beside
 * the icon when the icon is clicked. Without a system tray the constructor returns at once,
 * leaving both pointers null, so isAvailable reports false and the destructor has nothing but null
 * to delete. The popup's open request hides the popup before the controller relays openRequested,
 * while quit is passed straight on.
 */
#include "ui/shell/TrayController.h"

#include "ui/shell/TrayPopup.h"
#include "ui/theme/AppMark.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace vesko {

TrayController::TrayController(ModelContext &store, Settings &settings, QObject *parent)
    : QObject(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_popup = new TrayPopup(store, settings);
    // A Qt::Popup window closes by itself when the user clicks outside it, so no explicit hide is
    // needed for that case.
    m_popup->setWindowFlags(Qt::Popup);
    connect(m_popup, &TrayPopup::openRequested, this, [this] {
        m_popup->hide();
        Q_EMIT openRequested();
    });
    connect(m_popup, &TrayPopup::quitRequested, this, &TrayController::quitRequested);

    AppMark mark(22);
    QPixmap image = mark.grab();
    m_icon = new QSystemTrayIcon(QIcon(image), this);
    m_icon->setToolTip(u"VeskoDesk"_s);
    // The menu has no parent; the destructor deletes it through contextMenu().
    auto *menu = new QMenu;
    menu->addAction(u"Ouvrir VeskoDesk"_s, this, &TrayController::openRequested);
    menu->addAction(u"Quitter"_s, this, &TrayController::quitRequested);
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showPopup();
    });
    m_icon->show();
}

TrayController::~TrayController()
{
    if (m_icon)
        delete m_icon->contextMenu();
    // The popup is created without a parent, so it is deleted here; with no tray this deletes
    // null.
    delete m_popup;
}

void TrayController::showPopup()
{
    m_popup->refresh();
    // Some platforms report no icon geometry; a 1x1 rectangle at the pointer then stands in for
    // it.
    const QRect area = m_icon->geometry().isValid() ? m_icon->geometry() : QRect(QCursor::pos(), QSize(1, 1));
    QPoint at(area.center().x() - m_popup->width() / 2, area.bottom() + 4);
    if (const QScreen *screen = QGuiApplication::screenAt(area.center())) {
        const QRect available = screen->availableGeometry();
        // Keeps the popup on screen horizontally: with a screen right edge of 1919 and width 300,
        // an icon centred at 1900 gives x 1750, clamped to 1619.
        at.setX(qBound(available.left(), at.x(), available.right() - m_popup->width()));
        // If the popup would run past the bottom, as with a bottom taskbar, it is placed above the
        // icon with the same 4-pixel gap.
        if (at.y() + m_popup->height() > available.bottom())
            at.setY(area.top() - m_popup->height() - 4);
    }
    m_popup->move(at);
    m_popup->show();
}

} // namespace vesko
