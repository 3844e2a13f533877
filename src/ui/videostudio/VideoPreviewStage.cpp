/*
 * Draws the preview stage and animates three properties: shownAspect springs to a new format's
 * ratio, revealAmount fades in the first image or a new player, and overlayAmount grows the render
 * overlay in and out. Each setter stores its value, places the children and repaints. The player
 * is a child widget set over the shown content rect and lowered. The spinner shows only when there
 * is neither a player nor an image, and the progress ring is a child raised above all, while
 * paintEvent draws the panel, percentage and caption behind it.
 */
#include "ui/videostudio/VideoPreviewStage.h"

#include "ui/studio/StudioSpinner.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/Theme.h"
#include "ui/videostudio/VideoPlayerView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Width over height of the format's pixel size; a 9:16 size gives 0.5625.
qreal videoStageAspect(VideoFormat format)
{
    const QSizeF size = pixelSize(format);
    return size.width() / size.height();
}

// The render's overlay grows in from 90 % and fades; it leaves the same way.
const MotionStart kOverlayAway{0, 0, 0.9};

} // namespace

VideoPreviewStage::VideoPreviewStage(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new StudioSpinner(22, this))
    , m_ring(new ProgressRing(5, this))
{
    // Starts at the default format's ratio with no spring, so the first paint already has the
    // right shape.
    m_shownAspect = videoStageAspect(m_format);
    m_spinner->setColor(Qt::white);
    m_ring->setFixedSize(64, 64);
    m_ring->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 200);
}

void VideoPreviewStage::setFormat(VideoFormat format)
{
    m_format = format;
    // Springs only while visible; a hidden stage takes the new ratio at once. contentRect follows
    // the new format immediately, shownContentRect the ratio as it springs.
    springOrSet(this, "shownAspect", videoStageAspect(format), Spring::gentle, isVisible());
    placeChildren();
    update();
}

void VideoPreviewStage::setShownAspect(qreal aspect)
{
    m_shownAspect = aspect;
    placeChildren();
    update();
}

void VideoPreviewStage::setRevealAmount(qreal amount)
{
    m_reveal = amount;
    update();
}

void VideoPreviewStage::setOverlayAmount(qreal amount)
{
    m_overlay = amount;
    update();
}

void VideoPreviewStage::reveal()
{
    // A hidden stage sets revealAmount to 1 without motion, so it never appears half faded.
    if (!isVisible()) {
        springOrSet(this, "revealAmount", 1.0, Spring::gentle, false);
        return;
    }
    // Reset to 0 first so the fade starts from nothing even if an earlier reveal was still
    // running.
    m_reveal = 0;
    springOrSet(this, "revealAmount", 1.0, Spring::gentle, true);
    // The player is its own widget and is not covered by paintEvent's opacity, so it gets a
    // separate entrance.
    if (m_player && !m_player->isHidden())
        enterAsOne(m_player, {0}, Spring::gentle);
}

void VideoPreviewStage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    settleMotionWithin(this);
}

void VideoPreviewStage::setImage(const QImage &image)
{
    // Only the first non-null image while no player covers it fades in; later images replace it
    // without motion.
    const bool appears = m_image.isNull() && !image.isNull() && !m_player;
    m_image = image;
    if (appears)
        reveal();
    placeChildren();
    update();
}

void VideoPreviewStage::setVideo(const QString &path)
{
    // The player is paused and hidden at once and deleted later by the event loop; m_player is
    // cleared so the next path builds a new player.
    if (path.isEmpty()) {
        if (m_player) {
            m_player->pause();
            m_player->deleteLater();
            m_player->hide();
            m_player = nullptr;
        }
    } else {
        if (!m_player) {
            m_player = new VideoPlayerView(this);
            m_player->show();
            reveal();
        }
        // play restarts from the beginning, so the path already playing is not played again.
        if (m_player->path() != path)
            m_player->play(path);
    }
    placeChildren();
    update();
}

void VideoPreviewStage::pauseVideo()
{
    if (m_player)
        m_player->pause();
}

void VideoPreviewStage::setProgress(std::optional<double> progress)
{
    // True only when the overlay appears or leaves; progress updates during a render leave the
    // overlay's motion alone.
    const bool startsOrEnds = progress.has_value() != m_progress.has_value();
    m_progress = progress;
    if (progress) {
        // Kept after progress ends, so the leaving overlay still shows the last percentage.
        m_overlayProgress = *progress;
        m_ring->setProgress(*progress);
    }
    if (startsOrEnds) {
        // Only the overlay moves: the frame under it stays as it is.
        setVisibleWithMotion(m_ring, progress.has_value(), kOverlayAway, Spring::gentle);
        springOrSet(this, "overlayAmount", progress ? 1.0 : 0.0, Spring::gentle, isVisible());
    }
    placeChildren();
    update();
}

bool VideoPreviewStage::showsSpinner() const
{
    return !m_spinner->isHidden();
}

QString VideoPreviewStage::percentText(double progress)
{
    // Clamps, then floors: 0.426 gives "42%", 0.999 gives "99%", 1.5 gives "100%" and a negative
    // value gives "0%".
    return QString::number(int(std::floor(std::clamp(progress, 0.0, 1.0) * 100.0))) + u'%';
}

QRectF VideoPreviewStage::contentRect() const
{
    // 14 px of room on each side, then the format's size scaled to fit and centred: a 328×428
    // stage leaves 300×400, where a 9:16 size fits as 225×400.
    const QRectF room = QRectF(rect()).adjusted(14, 14, -14, -14);
    const QSizeF fitted = pixelSize(m_format).scaled(room.size(), Qt::KeepAspectRatio);
    return QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

QRectF VideoPreviewStage::shownContentRect() const
{
    const QRectF room = QRectF(rect()).adjusted(14, 14, -14, -14);
    // Same fit from the animated ratio, held at 0.01 or more so a spring passing zero still gives
    // a valid size.
    const QSizeF fitted = QSizeF(std::max(m_shownAspect, 0.01), 1.0).scaled(room.size(), Qt::KeepAspectRatio);
    return QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void VideoPreviewStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void VideoPreviewStage::placeChildren()
{
    const QRect content = shownContentRect().toAlignedRect();
    if (m_player) {
        m_player->setGeometry(content);
        // Lowered so the spinner and the ring, also children of the stage, stay above the player.
        m_player->lower();
    }
    m_spinner->setVisible(!m_player && m_image.isNull());
    // 11 is half the spinner's 22 px, which centres it on the content.
    m_spinner->move(content.center() - QPoint(11, 11));
    // 32 is half the ring's 64 px; the ring sits 14 px above the stage's centre, the same box
    // paintEvent draws the percentage in.
    m_ring->move(width() / 2 - 32, height() / 2 - 32 - 14);
    m_ring->raise();
}

void VideoPreviewStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(255 * 0.85)));
    painter.drawRoundedRect(QRectF(rect()), 18, 18);
    const QRectF content = shownContentRect();
    // With a player the video comes from the player widget, so the still image is not drawn.
    if (!m_player && !m_image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(content, 12, 12);
        painter.save();
        painter.setOpacity(std::clamp(m_reveal, 0.0, 1.0));
        painter.setClipPath(clip);
        painter.drawImage(content, m_image);
        painter.restore();
    }
    const qreal overlay = std::clamp(m_overlay, 0.0, 1.0);
    // The overlay is skipped once it has faded to almost nothing.
    if (overlay > 0.001) {
        painter.setOpacity(overlay);
        const QFont percent = Theme::monospacedFont(13, QFont::Bold);
        const QFont caption = Theme::systemFont(12, QFont::Medium);
        const QString label = u"Rendu en cours…"_s;
        const qreal captionWidth = QFontMetricsF(caption).horizontalAdvance(label);
        // At least the ring's 64 px wide plus 24 on each side; tall enough for the ring, a 12 px
        // gap, one caption line and 24 px above and below.
        const QSizeF box(std::max(64.0, captionWidth) + 48, 64 + 12 + QFontMetricsF(caption).height() + 48);
        // The panel's top is 24 px above the ring's top, so the ring box drawn inside it lines up
        // with the ring widget placed by placeChildren.
        const QRectF panel(QPointF(width() / 2.0 - box.width() / 2, height() / 2.0 - 32 - 14 - 24), box);
        // Scaled about its centre while it comes and goes, like the ring drawn over it.
        const qreal scale = 0.9 + 0.1 * m_overlay;
        painter.translate(panel.center());
        painter.scale(scale, scale);
        painter.translate(-panel.center());
        painter.setBrush(QColor(28, 28, 34, 235));
        painter.drawRoundedRect(panel, 18, 18);
        const QRectF ring(width() / 2.0 - 32, height() / 2.0 - 32 - 14, 64, 64);
        painter.setPen(Qt::white);
        painter.setFont(percent);
        // The percentage comes from m_overlayProgress, so it stays on screen while the overlay
        // leaves after the render.
        painter.drawText(ring, Qt::AlignCenter, percentText(m_overlayProgress));
        painter.setFont(caption);
        painter.drawText(QRectF(panel.left(), ring.bottom() + 12, panel.width(), QFontMetricsF(caption).height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

} // namespace vesko
