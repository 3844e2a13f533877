/*
 * setImage moves the outgoing image into m_previous and restarts fadeAmount from 0 toward 1.
 * paintEvent draws the previous image at opacity 1 − fade under the new one at opacity fade, and
 * setFadeAmount drops the previous image once fade reaches 1. Without an image, only a muted
 * spinner arc on the canvas colour is drawn.
 */
#include "ui/designsystem/BrandPreviewSquare.h"

#include "ui/theme/Ease.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

BrandPreviewSquare::BrandPreviewSquare(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(308);
    setAccessibleName(u"Aperçu d'un visuel"_s);
}

void BrandPreviewSquare::setImage(const QImage &image)
{
    // Keeps whichever image is more visible as the outgoing one. At fade 0.3 the older previous
    // image stays, so a quick second update does not flash a preview that had barely appeared.
    m_previous = m_fade >= 0.5 ? m_image : m_previous;
    m_image = image;
    const bool crossFade = !m_previous.isNull() && !image.isNull() && isVisible();
    m_fade = crossFade ? 0 : 1;
    easeOrSet(this, "fadeAmount", 1.0, 300, crossFade);
    update();
}

void BrandPreviewSquare::setFadeAmount(qreal amount)
{
    m_fade = amount;
    if (m_fade >= 1)
        m_previous = QImage();
    update();
}

void BrandPreviewSquare::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The square uses the smaller side and is centred in the 308 px high widget.
    const qreal side = std::min(width(), height());
    QRectF square(0, 0, side, side);
    square.moveCenter(QRectF(rect()).center());
    QPainterPath clip;
    clip.addRoundedRect(square, 12, 12);
    painter.fillPath(clip, themeColor(ColorToken::canvas));
    if (!m_image.isNull()) {
        painter.setClipPath(clip);
        const qreal fade = std::clamp(m_fade, 0.0, 1.0);
        if (!m_previous.isNull() && fade < 1) {
            painter.setOpacity(1 - fade);
            painter.drawImage(square, m_previous);
        }
        painter.setOpacity(fade);
        painter.drawImage(square, m_image);
        return;
    }
    painter.setPen(QPen(themeColor(ColorToken::inkMuted), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree: the arc starts at 90°, the top, and spans 270°,
    // leaving a quarter open.
    painter.drawArc(QRectF(square.center().x() - 10, square.center().y() - 10, 20, 20), 90 * 16, 270 * 16);
}

void BrandPreviewSquare::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finishSprings(this); // nothing moves while hidden
}

} // namespace vesko
