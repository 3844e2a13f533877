/*
 * Builds a clickable card that mirrors OnboardingProgress: the completed count drives a ring, the
 * number inside it and a "n/5" line, all updated on each changed signal. A left-button release
 * inside the card, or Space, Return or Enter while it has focus, emits clicked. The progress
 * object is held by reference, so it must outlive the card.
 */
#include "ui/shell/GettingStartedCard.h"

#include "ui/onboarding/OnboardingProgress.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace vesko {

GettingStartedCard::GettingStartedCard(OnboardingProgress &progress, QWidget *parent)
    : CardFrame(10, true, parent)
    , m_progress(progress)
{
    setAccessibleName(u"Reprendre le démarrage"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *ringBox = new QWidget;
    ringBox->setFixedSize(30, 30);
    // The ring and the count share one grid cell, so the number sits centred over the ring.
    auto *stack = new QGridLayout(ringBox);
    stack->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(3);
    m_count = new QLabel;
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setFont(Theme::monospacedFont(10, QFont::Bold));
    stack->addWidget(m_ring, 0, 0);
    stack->addWidget(m_count, 0, 0);
    row->addWidget(ringBox);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"Démarrage"_s);
    title->setFont(Theme::systemFont(12, QFont::DemiBold));
    m_line = new QLabel;
    m_line->setFont(Theme::systemFont(11));
    texts->addWidget(title);
    texts->addWidget(m_line);
    row->addLayout(texts);
    row->addStretch();
    auto *chevron = new QLabel;
    row->addWidget(chevron);
    contentLayout()->addLayout(row);

    // title and chevron are reached only through this lambda's captures. It runs once now and
    // again on each theme change.
    const auto repaint = [this, title, chevron] {
        QPalette muted = m_line->palette();
        muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_line->setPalette(muted);
        QPalette ink = title->palette();
        ink.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
        title->setPalette(ink);
        m_count->setPalette(ink);
        chevron->setPixmap(
            Symbols::pixmap(u"chevron.right", 10, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
    };
    repaint();
    connect(&Theme::instance(), &Theme::changed, this, repaint);
    connect(&progress, &OnboardingProgress::changed, this, &GettingStartedCard::refresh);
    refresh();
}

QString GettingStartedCard::progressLine(int completed)
{
    // The total is fixed at five: progressLine(2) gives "2/5 étapes · reprendre".
    return u"%1/%2 étapes · reprendre"_s.arg(completed).arg(5);
}

QString GettingStartedCard::lineText() const
{
    return m_line->text();
}

void GettingStartedCard::refresh()
{
    const int n = m_progress.completedCount();
    if (!isVisible())
        m_ring->setShownProgress(n / 5.0); // nothing to animate from before the card is on screen
    // The ring takes a fraction of five, so three completed steps give 0.6.
    m_ring->setProgress(n / 5.0);
    m_count->setText(QString::number(n));
    m_line->setText(progressLine(n));
}

void GettingStartedCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the card, so pressing and then dragging out does not emit
    // clicked.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void GettingStartedCard::keyPressEvent(QKeyEvent *event)
{
    // Activation keys are consumed here. Every other key goes on to CardFrame.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    CardFrame::keyPressEvent(event);
}

} // namespace vesko
