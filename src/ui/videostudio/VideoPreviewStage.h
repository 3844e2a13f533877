#pragma once
// The stage of the video studio's preview column: a dark rounded panel holding, in the format's aspect ratio, the
// looping video when one is shown, else the last preview frame, else a white spinner; and over it, while a render
// runs, the progress ring with its percentage and "Rendu en cours…".
#include "model/video/VideoFormat.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace vesko {

class ProgressRing;
class StudioSpinner;
class VideoPlayerView;

// A change of format springs the shown frame to its new shape; the frame fades in when a first image or a player
// comes, and the render's overlay grows in when a render starts and fades out when it ends, over a frame that stays
// drawn. What the stage shows (format, image, player, overlay) changes at once.
class VideoPreviewStage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal shownAspect READ shownAspect WRITE setShownAspect)
    Q_PROPERTY(qreal revealAmount READ revealAmount WRITE setRevealAmount)
    Q_PROPERTY(qreal overlayAmount READ overlayAmount WRITE setOverlayAmount)
public:
    explicit VideoPreviewStage(QWidget *parent = nullptr);

    void setFormat(VideoFormat format);
    void setImage(const QImage &image);
    // An empty path removes the player.
    void setVideo(const QString &path);
    void pauseVideo();
    void setProgress(std::optional<double> progress);

    VideoPlayerView *player() const { return m_player; }
    bool showsSpinner() const;
    bool showsOverlay() const { return m_progress.has_value(); }
    // "42%": the integer part of the percentage.
    static QString percentText(double progress);
    QString shownPercent() const { return m_progress ? percentText(*m_progress) : QString(); }
    // Where the format's frame goes; while the format's spring runs, the frame drawn is shownContentRect().
    QRectF contentRect() const;
    QRectF shownContentRect() const;
    qreal shownAspect() const { return m_shownAspect; }
    void setShownAspect(qreal aspect);
    qreal revealAmount() const { return m_reveal; }
    void setRevealAmount(qreal amount);
    // 1 while the overlay is shown, 0 once it is gone; in between while it comes or leaves.
    qreal overlayAmount() const { return m_overlay; }
    void setOverlayAmount(qreal amount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeChildren();
    void reveal();

    VideoFormat m_format = VideoFormat::vertical;
    qreal m_shownAspect;
    qreal m_reveal = 1;
    qreal m_overlay = 0;
    QImage m_image;
    std::optional<double> m_progress;
    double m_overlayProgress = 0; // the last progress, still drawn while the overlay leaves
    VideoPlayerView *m_player = nullptr;
    StudioSpinner *m_spinner;
    ProgressRing *m_ring;
};

} // namespace vesko
