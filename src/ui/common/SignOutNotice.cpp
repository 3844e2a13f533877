/*
 * Builds the notice from two parts, a working row and a warning banner, and switches between them
 * as a sign-out begins and ends. showParts hides the notice itself whenever neither part shows.
 * Each switch then calls bringIntoView, which first lays out the path from the surrounding scroll
 * area down, because a part shown this turn has no geometry yet.
 */
#include "ui/common/SignOutNotice.h"

#include "ui/common/AccountSignOut.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kWarningSymbol = u"exclamationmark.triangle.fill"_s;

} // namespace

SignOutNotice::SignOutNotice(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_working = new QWidget(this);
    auto *row = new QHBoxLayout(m_working);
    // Lined up with the faces of the cards around it.
    row->setContentsMargins(CardFrame::shadowMargin + 4, 2, CardFrame::shadowMargin, 2);
    row->setSpacing(10);
    // A third of a ring; its motion is the pulse the line gives it.
    auto *mark = new ProgressRing(2, m_working);
    mark->setFixedSize(16, 16);
    mark->setProgress(1.0 / 3);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    m_workingLabel = new QLabel(workingText, m_working);
    m_workingLabel->setTextFormat(Qt::PlainText);
    m_workingLabel->setWordWrap(true);
    m_workingLabel->setFont(Theme::systemFont(13, QFont::Normal));
    // Applied now and again on each theme change, because the label's palette holds a fixed colour
    // rather than following the theme.
    const auto recolour = [this] {
        QPalette palette = m_workingLabel->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_workingLabel->setPalette(palette);
    };
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, recolour);
    row->addWidget(m_workingLabel, 1);
    m_pulse = new MotionPulse(mark);
    m_pulse->setActive(true);
    column->addWidget(m_working);

    m_banner = new StatusBanner(QString(), kWarningSymbol, StatusBanner::Tint::orange, this);
    m_banner->alignWithCards();
    column->addWidget(m_banner);
    // Both parts start hidden, so the notice takes no room until begin().
    showParts(false, false);
}

bool SignOutNotice::isWorking() const
{
    // isHidden reads the row's own flag, so the answer holds even while the page around the notice
    // is not shown, where isVisible would be false.
    return !m_working->isHidden();
}

void SignOutNotice::begin()
{
    showParts(true, false);
    bringIntoView(m_working);
}

void SignOutNotice::end(int failures, const QStringList &titles)
{
    // When the text comes back empty, the whole notice hides rather than showing an empty banner.
    const QString text = signOutWithdrawalFailureText(failures, titles);
    m_banner->show(text, kWarningSymbol, StatusBanner::Tint::orange);
    showParts(false, !text.isEmpty());
    if (!text.isEmpty())
        bringIntoView(m_banner);
}

void SignOutNotice::showParts(bool working, bool banner)
{
    m_working->setVisible(working);
    m_banner->setVisible(banner);
    setVisible(working || banner);
}

void bringIntoView(QWidget *widget)
{
    QScrollArea *area = nullptr;
    for (QWidget *up = widget ? widget->parentWidget() : nullptr; up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    // Scrolls only when the widget lies inside the area's content widget, not in the area's own
    // frame or bars.
    if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
        return;
    // Shown this turn, the widget has no place yet: the layouts from the scroll area's content down give it one.
    QList<QLayout *> layouts;
    // Layouts are collected bottom-up but prepended, so activation runs from the outermost layout
    // inward and each level has its size before its children are placed.
    for (QWidget *level = widget; level && level != area->viewport(); level = level->parentWidget()) {
        if (level->layout())
            layouts.prepend(level->layout());
    }
    for (QLayout *layout : std::as_const(layouts))
        layout->activate();
    // No horizontal margin, and 16 pixels above and below so the part does not sit against the
    // viewport's edge.
    area->ensureWidgetVisible(widget, 0, 16);
}

} // namespace vesko
