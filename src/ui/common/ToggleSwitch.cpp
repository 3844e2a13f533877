/*
 * Drives a checkable button whose knob position is a separate animated property. Each toggled
 * signal springs it toward 1 or 0, and paintEvent draws the track colour and the knob's place from
 * it. nextCheckState, which QAbstractButton calls for user clicks and keys, also emits
 * switchedByUser. setCheckedSilently blocks all signals and places the knob at once, so a change
 * made in code neither animates nor reports.
 */
#include "ui/common/ToggleSwitch.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vesko {

namespace {
constexpr int toggleSwitchWidth = 38;
constexpr int toggleSwitchHeight = 22;
constexpr qreal toggleSwitchKnobInset = 2;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this,
            [this](bool checked) { animateWithSpring(this, "knobPosition", checked ? 1.0 : 0.0, Spring::app); });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::setCheckedSilently(bool checked)
{
    const QSignalBlocker blocker(this);
    setChecked(checked);
    // The knob is set directly because the blocked toggled signal starts no animation.
    m_knobPosition = checked ? 1 : 0;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    return {toggleSwitchWidth, toggleSwitchHeight};
}

void ToggleSwitch::setKnobPosition(qreal position)
{
    m_knobPosition = position;
    update();
}

void ToggleSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    // Emitted after the base flips the state, so it carries the new value.
    Q_EMIT switchedByUser(isChecked());
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    // The whole widget is clickable, even when the layout makes it larger than the track.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track stays 38×22 and is centred in whatever size the widget is given.
    const QRectF track = QRectF(0, 0, toggleSwitchWidth, toggleSwitchHeight)
                             .translated((width() - toggleSwitchWidth) / 2.0, (height() - toggleSwitchHeight) / 2.0);
    // The spring may push the position up to 0.2 past either end, moving the knob slightly beyond,
    // while the colour mix stays between off and on.
    const qreal position = std::clamp(m_knobPosition, -0.2, 1.2);
    const qreal mix = std::clamp(position, 0.0, 1.0);

    const QColor off = themeColor(ColorToken::line);
    const QColor on = themeColor(ColorToken::brand);
    QColor fill;
    fill.setRgbF(float(off.redF() + (on.redF() - off.redF()) * mix),
                 float(off.greenF() + (on.greenF() - off.greenF()) * mix),
                 float(off.blueF() + (on.blueF() - off.blueF()) * mix));
    if (!isEnabled())
        fill = withOpacity(fill, 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    // The knob is 18 across with 16 of travel. Position 0.5 puts its left edge at 2 + 8 = 10 from
    // the track's left. Position 1.2 puts it at 21.2, so its right edge sits 1.2 past the track.
    const qreal knob = track.height() - 2 * toggleSwitchKnobInset;
    const qreal travel = track.width() - knob - 2 * toggleSwitchKnobInset;
    const QRectF knobRect(track.left() + toggleSwitchKnobInset + travel * position, track.top() + toggleSwitchKnobInset,
                          knob, knob);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.8));
    QColor knobColor = Qt::white;
    if (!isEnabled())
        knobColor = withOpacity(knobColor, 0.8);
    painter.setBrush(knobColor);
    painter.drawEllipse(knobRect);

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.5), 2));
        // The focus ring is drawn one pixel outside the track, with its radius grown to match.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
}

} // namespace vesko
