#pragma once
// Plays a video file in a loop and paints its frames, fitted and letterboxed, with a small play/pause and position
// overlay. The frames come from the media module's playback (Qt Multimedia, opened with the first player), decoded
// and fitted to the view's size off the main thread, and are drawn with QPainter, so the view works offscreen and
// without GL. Without the module (Qt Multimedia could not be loaded) the view says so in French in place of the video.
#include <QImage>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QToolButton;
QT_END_NAMESPACE

namespace vesko {

class MediaModule;
class MediaPlayback;

class VideoPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerView(QWidget *parent = nullptr);
    // Plays through `media` (none: no playback at all).
    explicit VideoPlayerView(MediaModule *media, QWidget *parent = nullptr);
    ~VideoPlayerView() override;

    // Starts playing `path` from its beginning; an empty path stops and shows nothing.
    void play(const QString &path);
    void pause();
    QString path() const { return m_path; }
    bool hasFrame() const { return !m_frame.isNull(); }
    // What the view says in place of a video it cannot play; empty when it plays.
    QString unavailableText() const;
    // The frame shown, in device pixels: the video fitted in the view (aspect kept).
    QImage frame() const { return m_frame; }

Q_SIGNALS:
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFrame(const QImage &image);
    void refreshOverlay();
    bool isPlaying() const;

    std::unique_ptr<MediaPlayback> m_playback;
    QToolButton *m_toggle;
    QString m_path;
    QImage m_frame;
};

} // namespace vesko
