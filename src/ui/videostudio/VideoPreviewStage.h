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

class VideoPreviewStage : public QWidget {
    Q_OBJECT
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
    QRectF contentRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    VideoFormat m_format = VideoFormat::vertical;
    QImage m_image;
    std::optional<double> m_progress;
    VideoPlayerView *m_player = nullptr;
    StudioSpinner *m_spinner;
    ProgressRing *m_ring;
};

} // namespace vesko
