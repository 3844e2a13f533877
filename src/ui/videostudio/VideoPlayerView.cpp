/*
 * Shows video frames on a rounded black stage with a play/pause button and a position bar.
 * Playback comes from `MediaModule`: when a module exists, its callbacks send frames to
 * `showFrame`, state changes to `refreshOverlay` and position changes to a repaint. Without a
 * playback object the view still accepts a path, but it displays a message instead of frames.
 * `resizeEvent` tells the playback the pixel size to fit frames to, and `paintEvent` centres them.
 */
#include "ui/videostudio/VideoPlayerView.h"

#include "ui/common/MediaModule.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace vesko {

// Delegates to the shared module instance, which may be null.
VideoPlayerView::VideoPlayerView(QWidget *parent)
    : VideoPlayerView(MediaModule::instance(), parent)
{
}

VideoPlayerView::VideoPlayerView(MediaModule *media, QWidget *parent)
    : QWidget(parent)
    , m_toggle(new QToolButton(this))
{
    // With no module, `m_playback` stays null, and every later use checks for that.
    if (media) {
        MediaPlayback::Callbacks callbacks;
        callbacks.frameShown = [this](const QImage &image) { showFrame(image); };
        callbacks.stateChanged = [this] { refreshOverlay(); };
        callbacks.positionChanged = [this] { update(); };
        m_playback = media->createPlayback(std::move(callbacks));
    }
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(14, 14));
    m_toggle->setCursor(Qt::PointingHandCursor);
    // The button only flips the playback. Its icon changes when the `stateChanged` callback runs
    // `refreshOverlay()`.
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (!m_playback)
            return;
        if (m_playback->isPlaying())
            m_playback->pause();
        else
            m_playback->play();
    });
    refreshOverlay();
}

VideoPlayerView::~VideoPlayerView() = default;

void VideoPlayerView::play(const QString &path)
{
    m_path = path;
    // Clearing the frame makes the next frame count as the first, so `firstFrameShown` fires again
    // for each new path.
    m_frame = QImage();
    if (m_playback) {
        m_playback->setSource(path);
        // An empty path still clears the source but does not start playing.
        if (!path.isEmpty())
            m_playback->play();
    }
    update();
}

void VideoPlayerView::pause()
{
    if (m_playback)
        m_playback->pause();
}

QString VideoPlayerView::unavailableText() const
{
    // The message appears only when a path was requested and no playback exists.
    if (m_playback || m_path.isEmpty())
        return {};
    return u"Lecture impossible : Qt Multimedia n'a pas pu être chargé sur cet ordinateur. La vidéo est bien "
           u"enregistrée ; ouvre-la avec un autre lecteur."_s;
}

bool VideoPlayerView::isPlaying() const
{
    return m_playback && m_playback->isPlaying();
}

void VideoPlayerView::showFrame(const QImage &image)
{
    const bool first = m_frame.isNull();
    m_frame = image;
    update();
    if (first)
        Q_EMIT firstFrameShown();
}

void VideoPlayerView::refreshOverlay()
{
    const bool playing = isPlaying();
    m_toggle->setIcon(Symbols::icon(playing ? u"pause.fill"_s : u"play.fill"_s, Qt::white));
    const QString name = playing ? u"Pause"_s : u"Lire"_s;
    m_toggle->setAccessibleName(name);
    m_toggle->setToolTip(name);
}

void VideoPlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frames come fitted to the view, so a paint only copies them.
    if (m_playback)
        m_playback->setFrameSize((QSizeF(size()) * devicePixelRatioF()).toSize());
    // The button sits at the bottom left, over the dark overlay strip.
    m_toggle->setGeometry(10, height() - 36, 26, 26);
}

void VideoPlayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The stage's content is rounded; the corners outside stay the stage's own.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    painter.setClipPath(clip);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // Whole pixels: a frame already the fitted size is then copied as it is, not resampled.
        const QSize fitted = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio).toSize();
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, m_frame);
    }
    if (const QString unavailable = unavailableText(); !unavailable.isEmpty()) {
        painter.setPen(QColor(255, 255, 255, 220));
        painter.setFont(Theme::systemFont(12, QFont::Medium));
        painter.drawText(rect().adjusted(28, 20, -28, -52), Qt::AlignCenter | Qt::TextWordWrap, unavailable);
    }
    // The position overlay: a thin track along the bottom, behind the play/pause button.
    const qint64 duration = m_playback ? m_playback->duration() : 0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawRoundedRect(QRectF(6, height() - 40, width() - 12, 34), 10, 10);
    // The track starts at x = 44, to the right of the button, and stops 16 px from the right edge.
    const QRectF track(44, height() - 24, width() - 60, 3);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawRoundedRect(track, 1.5, 1.5);
    if (duration > 0) {
        // A position of 3000 out of 12000 fills a quarter of the track. Clamping keeps the fill
        // inside the track.
        const qreal share = std::clamp(qreal(m_playback->position()) / qreal(duration), 0.0, 1.0);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * share, track.height())), 1.5, 1.5);
    }
}

} // namespace vesko
