/*
 * Paints a faint grid of small ink dots at a fixed spacing, recoloured on each theme change and
 * transparent to the pointer. Dot positions are computed apart from painting, and the static paint
 * lets any painter draw the same grid.
 */
#include "ui/theme/DotGridBackground.h"

#include "ui/theme/Theme.h"

#include <QPainter>

namespace vesko {

namespace {
constexpr qreal kDot = 1.6;
} // namespace

DotGridBackground::DotGridBackground(qreal spacing, QWidget *parent)
    : QWidget(parent)
    , m_spacing(spacing)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

std::vector<QPointF> DotGridBackground::dotPositions(QSizeF size, qreal spacing)
{
    std::vector<QPointF> dots;
    // A spacing that is not positive (or not a number) would never advance.
    if (!(spacing > 0) || size.width() <= 0 || size.height() <= 0)
        return dots;
    // Positions start at 0 and stay strictly inside the size. For example, width 100 with spacing
    // 24 gives x = 0, 24, 48, 72 and 96.
    for (qreal y = 0; y < size.height(); y += spacing) {
        for (qreal x = 0; x < size.width(); x += spacing)
            dots.emplace_back(x, y);
    }
    return dots;
}

void DotGridBackground::paint(QPainter &painter, QSizeF size, qreal spacing)
{
    const std::vector<QPointF> dots = dotPositions(size, spacing);
    if (dots.empty())
        return;
    // The painter's state is saved and restored so a caller's painter is left as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(themeColor(ColorToken::ink), 0.1));
    for (const QPointF &dot : dots)
        painter.drawEllipse(QRectF(dot, QSizeF(kDot, kDot)));
    painter.restore();
}

void DotGridBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()), m_spacing);
}

} // namespace vesko
