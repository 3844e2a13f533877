/*
 * Draws the guide's left column: the brand, a heading with the count done, one painted row per
 * tracked step, and a footer with a progress ring and its text. Each row is a button that emits
 * stepClicked with its step. refresh() pushes the state from OnboardingProgress into the rows,
 * setting each row's active and done flags. It runs on every progress or theme change. The active
 * highlight is not a row's own drawing. The rail paints it behind the rows, placed by the
 * highlightRow property, which setActiveStep() springs from one row index to the next. Hiding
 * finishes every spring at its end value.
 */
#include "ui/onboarding/OnboardingRail.h"

#include "ui/onboarding/OnboardingProgress.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// One line of the rail: badge, title, highlight. Painted; a button so that it takes clicks and Tab.
class OnboardingRailRow : public QAbstractButton {
public:
    OnboardingRailRow(int number, OnboardingStep step, QWidget *parent)
        : QAbstractButton(parent)
        , m_number(number)
    {
        setText(OnboardingSteps::title(step));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        // Dynamic properties driven by springOrSet(); event() repaints on each change, so the row
        // needs no setters of its own.
        setProperty("doneAmount", 0.0);
        setProperty("hoverAmount", 0.0);
    }
    bool active = false;
    QSize sizeHint() const override { return {200, 40}; }
    // The badge turns green as its check mark grows in with a fade (and back), with the gentle spring on screen.
    void setDone(bool done)
    {
        if (done == m_done)
            return;
        m_done = done;
        // When not visible the value is set at once instead of animated.
        springOrSet(this, "doneAmount", done ? 1.0 : 0.0, Spring::gentle, isVisible());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The active row's highlight is the rail's, which slides from row to row; hovering shows a faint one.
        const qreal hover = active ? 0 : std::clamp(property("hoverAmount").toReal(), 0.0, 1.0);
        p.setBrush(hover > 0 ? withOpacity(themeColor(ColorToken::line), 0.5 * hover) : QBrush(Qt::NoBrush));
        // The ring needs both the focus and m_keyboardFocus, so focus from a click or from the
        // window gives no ring.
        p.setPen(hasFocus() && m_keyboardFocus ? QPen(themeColor(ColorToken::brand), 1.5) : QPen(Qt::NoPen));
        p.drawRoundedRect(r, 10, 10);

        // A 24-pixel circle 10 pixels from the left, centred vertically: at the 40-pixel hint
        // height its top is at 8.
        const QRectF badge(10, (height() - 24) / 2.0, 24, 24);
        const qreal amount = property("doneAmount").toReal(); // may overshoot 1 a little
        const qreal shown = std::clamp(amount, 0.0, 1.0);
        const QColor from = themeColor(active ? ColorToken::brand : ColorToken::line);
        const QColor to = themeColor(ColorToken::success);
        p.setPen(Qt::NoPen);
        // A linear blend of each channel: at shown 0.5 the badge is halfway between the start
        // colour and the success colour.
        p.setBrush(QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * shown,
                                    from.greenF() + (to.greenF() - from.greenF()) * shown,
                                    from.blueF() + (to.blueF() - from.blueF()) * shown));
        p.drawEllipse(badge);
        // The number fades out as the check fades in; at full it is not drawn at all.
        if (shown < 1) {
            p.save();
            p.setOpacity(1 - shown);
            p.setFont(Theme::monospacedFont(11, QFont::Bold));
            p.setPen(active ? Theme::instance().onBrand() : themeColor(ColorToken::inkMuted));
            p.drawText(badge, Qt::AlignCenter, QString::number(m_number));
            p.restore();
        }
        // The scale uses the unclamped amount, so an overshooting spring draws the check a little
        // past full size. The 11-pixel check is offset by -5.5 so it stays centred on the badge.
        if (amount > 0) {
            const QPixmap check = Symbols::pixmap(u"checkmark", 11, Theme::instance().onBrand(), devicePixelRatioF());
            p.save();
            p.setOpacity(shown);
            p.translate(badge.center());
            p.scale(amount, amount);
            p.drawPixmap(QPointF(-5.5, -5.5), check);
            p.restore();
        }
        p.setFont(Theme::systemFont(13, active ? QFont::DemiBold : QFont::Medium));
        p.setPen(themeColor(active ? ColorToken::ink : ColorToken::inkMuted));
        // The text starts 12 pixels after the badge (x 46) and ends 10 pixels before the right
        // edge.
        const QRectF label(badge.right() + 12, 0, width() - badge.right() - 22, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
    }

    // The ring shows for focus reached from the keyboard, not for the focus a window hands its first control.
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    bool event(QEvent *event) override
    {
        // Covers both animated properties, including the frames a spring sets while running.
        if (event->type() == QEvent::DynamicPropertyChange)
            update();
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            springOrSet(this, "hoverAmount", event->type() == QEvent::HoverEnter ? 1.0 : 0.0, Spring::app, isVisible());
        return QAbstractButton::event(event);
    }
    // Nothing moves while hidden: the badge is at its end.
    void hideEvent(QHideEvent *event) override
    {
        QAbstractButton::hideEvent(event);
        finishSprings(this);
    }

private:
    int m_number;
    bool m_done = false;
    bool m_keyboardFocus = false;
};

} // namespace

OnboardingRail::OnboardingRail(OnboardingProgress &progress, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
{
    setFixedWidth(250);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(4);

    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->addWidget(new AppMark(30));
    auto *name = new QLabel(u"VeskoDesk"_s);
    name->setFont(Theme::systemFont(18, QFont::Bold));
    brand->addWidget(name);
    brand->addStretch(1);
    layout->addLayout(brand);
    layout->addSpacing(30);

    m_heading = new SectionLabel(u"Démarrage"_s, u"0/5"_s);
    layout->addWidget(m_heading);
    layout->addSpacing(12);
    // Badge numbers count from 1 in tracked() order, the same order refresh() uses to index
    // m_rows.
    int number = 1;
    for (OnboardingStep step : OnboardingSteps::tracked()) {
        auto *row = new OnboardingRailRow(number++, step, this);
        // Each row's lambda captures its own step, so clicks need no lookup.
        connect(row, &QAbstractButton::clicked, this, [this, step] { Q_EMIT stepClicked(step); });
        layout->addWidget(row);
        m_rows.append(row);
    }
    layout->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_ring = new ProgressRing(4);
    m_ring->setFixedSize(36, 36);
    footer->addWidget(m_ring);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"Progression"_s);
    title->setFont(Theme::systemFont(12, QFont::DemiBold));
    m_count = new QLabel;
    m_count->setFont(Theme::systemFont(11));
    texts->addWidget(title);
    texts->addWidget(m_count);
    footer->addLayout(texts, 1);
    layout->addLayout(footer);

    connect(&m_progress, &OnboardingProgress::changed, this, &OnboardingRail::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &OnboardingRail::refresh);
    // Run once here so the count, ring and rows match the stored progress before the first paint.
    refresh();
}

void OnboardingRail::setActiveStep(OnboardingStep step)
{
    const std::optional<OnboardingStep> before = m_active;
    m_active = step;
    // The highlight slides from the row it was on to the new one; it appears and goes at once.
    const qsizetype index = OnboardingSteps::tracked().indexOf(step);
    // A slide needs a previous active step that is tracked and a new one that is tracked. An
    // untracked step leaves highlightRow where it was, and highlightRect() returns empty, so the
    // highlight simply disappears.
    const bool slide = before && OnboardingSteps::tracked().contains(*before) && index >= 0;
    if (index >= 0)
        springOrSet(this, "highlightRow", qreal(index), Spring::gentle, slide && isVisible());
    refresh();
}

qreal OnboardingRail::highlightRow() const
{
    return m_highlightRow;
}

void OnboardingRail::setHighlightRow(qreal row)
{
    m_highlightRow = row;
    update();
}

QRectF OnboardingRail::highlightRect() const
{
    if (!m_active || !OnboardingSteps::tracked().contains(*m_active) || m_rows.isEmpty())
        return {};
    // Between two rows while it slides (the rows are evenly spaced); past the ends while the spring overshoots.
    const qreal row = std::clamp(m_highlightRow, 0.0, qreal(m_rows.size() - 1));
    // At the last index, both below and above are that row and t is 0, so no row past the end is
    // read.
    const int below = std::min(int(row), int(m_rows.size()) - 1);
    const int above = std::min(below + 1, int(m_rows.size()) - 1);
    const QRectF from = m_rows.at(below)->geometry();
    const QRectF to = m_rows.at(above)->geometry();
    const qreal t = row - below;
    return QRectF(from.left(), from.top() + (to.top() - from.top()) * t, from.width(), from.height());
}

void OnboardingRail::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finishSprings(this);
}

QWidget *OnboardingRail::row(OnboardingStep step) const
{
    const qsizetype index = OnboardingSteps::tracked().indexOf(step);
    return index < 0 ? nullptr : m_rows.at(index);
}

QString OnboardingRail::countText() const
{
    // Empty when the heading has no trailing text.
    return m_heading->trailing().value_or(QString());
}

void OnboardingRail::refresh()
{
    const int completed = m_progress.completedCount();
    m_heading->setTrailing(u"%1/5"_s.arg(completed));
    // Five tracked steps: three done gives a ring at 0.6.
    m_ring->setProgress(completed / 5.0);
    m_count->setText(OnboardingSteps::progressText(completed));
    // The palette is set again on each refresh, so a theme change recolours the muted count text.
    QPalette muted = m_count->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_count->setPalette(muted);
    const QList<OnboardingStep> &tracked = OnboardingSteps::tracked();
    for (qsizetype i = 0; i < tracked.size(); ++i) {
        auto *row = static_cast<OnboardingRailRow *>(m_rows.at(i));
        // Compares an optional with a step; with no active step no row is marked active.
        row->active = m_active == tracked.at(i);
        row->setDone(m_progress.completed().contains(tracked.at(i)));
        row->update();
    }
    update();
}

void OnboardingRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painted before the child rows draw over it, so the highlight sits under each row's badge and
    // title.
    p.fillRect(rect(), withOpacity(themeColor(ColorToken::canvas), 0.6));
    if (const QRectF highlight = highlightRect(); !highlight.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themeColor(ColorToken::brandSoft));
        p.drawRoundedRect(highlight.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
}

} // namespace vesko
