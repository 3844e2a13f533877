/*
 * Draws an import's progress as a row of round marks with titles, joined by connector bars. The
 * list of steps depends on whether the AI analysis is part of the run. `setCurrent` stores the
 * stage and the AI flag. `steps` and `stateOf` derive from these what each mark shows. `sizeHint`
 * and `paintEvent` add up the same widths, so the natural width matches what is drawn. A looping
 * animation feeds `setPulse`, which sets the brightness of the current step's inner dot.
 */
#include "ui/designsystem/StageTracker.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vesko {

namespace {
constexpr int kMark = 16;
constexpr int kConnector = 30;
constexpr int kGap = 6;
} // namespace

StageTracker::StageTracker(QWidget *parent)
    : QWidget(parent)
{
    // The current step's dot breathes between 0.4 and 1.
    auto *breathing = new QVariantAnimation(this);
    breathing->setStartValue(0.4);
    // The value goes 0.4 → 1 → 0.4 over each 1.2 s cycle.
    breathing->setKeyValueAt(0.5, 1.0);
    breathing->setEndValue(0.4);
    breathing->setDuration(1200);
    breathing->setEasingCurve(QEasingCurve::InOutSine);
    // A loop count of -1 makes the animation repeat until the widget is destroyed.
    breathing->setLoopCount(-1);
    connect(breathing, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPulse(v.toReal()); });
    breathing->start();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StageTracker::setCurrent(Stage current, bool usesAI)
{
    m_current = current;
    m_usesAI = usesAI;
    // Switching the AI flag adds or removes a step, so the width hint changes.
    updateGeometry();
    update();
}

QList<StageTracker::Stage> StageTracker::steps() const
{
    // The analysing step appears only when the AI is used.
    if (m_usesAI)
        return {Stage::loading, Stage::capturing, Stage::analyzing, Stage::done};
    return {Stage::loading, Stage::capturing, Stage::done};
}

StageTracker::StepState StageTracker::stateOf(Stage step, Stage current)
{
    // This relies on the order of the Stage enum. With current = capturing, loading is passed,
    // capturing is current and done is pending. With current = done, every step is passed, done
    // included.
    if (current == Stage::done || int(step) < int(current))
        return StepState::passed;
    return step == current ? StepState::current : StepState::pending;
}

void StageTracker::setPulse(qreal pulse)
{
    m_pulse = pulse;
    // Once done, no pulsing dot is drawn, so the animation stops causing repaints.
    if (m_current != Stage::done)
        update();
}

QSize StageTracker::sizeHint() const
{
    // Every title is measured in the semibold face, even though only the current step is drawn in
    // it.
    const QFontMetrics semibold(Theme::systemFont(11, QFont::DemiBold));
    int width = 0;
    const QList<Stage> list = steps();
    for (Stage step : list)
        width += kMark + 5 + semibold.horizontalAdvance(WebsiteBrandAnalyzer::title(step)) + kGap;
    // There is one connector fewer than there are steps: four steps add 3 × 36 = 108.
    width += int(list.size() - 1) * (kConnector + kGap);
    return {width, kMark + 4};
}

void StageTracker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<Stage> list = steps();
    // Connectors shrink when the row lacks room.
    const int natural = sizeHint().width();
    // The shortfall is shared evenly between the connectors, down to a floor of 6. Natural 400,
    // width 340 and 3 connectors give 30 − 20 = 10.
    const int connector = std::max(
        6, kConnector - (natural > width() ? int((natural - width()) / std::max<qsizetype>(1, list.size() - 1)) : 0));
    qreal x = 0;
    const qreal mid = height() / 2.0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Stage step = list[i];
        const StepState state = stateOf(step, m_current);
        const QRectF mark(x, mid - kMark / 2.0, kMark, kMark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(state == StepState::passed    ? themeColor(ColorToken::success)
                         : state == StepState::current ? themeColor(ColorToken::brand)
                                                       : themeColor(ColorToken::line));
        painter.drawEllipse(mark);
        if (state == StepState::passed) {
            // An 8-point tick placed 4 points in sits centred in the 16-point mark.
            painter.drawPixmap(QPointF(mark.left() + 4, mark.top() + 4),
                               Symbols::pixmap(u"checkmark", 8, Theme::instance().onBrand(), devicePixelRatioF()));
        } else if (state == StepState::current) {
            // A white dot of radius 3, whose opacity follows the pulse.
            painter.setBrush(withOpacity(Qt::white, m_pulse));
            painter.drawEllipse(mark.center(), 3, 3);
        }
        x += kMark + 5;
        const QFont font = Theme::systemFont(11, state == StepState::current ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(themeColor(state == StepState::pending ? ColorToken::inkMuted : ColorToken::ink));
        const QString title = WebsiteBrandAnalyzer::title(step);
        const int advance = QFontMetrics(font).horizontalAdvance(title);
        painter.drawText(QRectF(x, 0, advance + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        x += advance + kGap;
        // Each step except the last is followed by a bar, which is green once that step has
        // passed.
        if (i + 1 < list.size()) {
            painter.fillRect(QRectF(x, mid - 0.75, connector, 1.5), state == StepState::passed
                                                                        ? themeColor(ColorToken::success)
                                                                        : themeColor(ColorToken::line));
            x += connector + kGap;
        }
    }
}

} // namespace vesko
