#pragma once
// Plays a video file in a loop and paints its frames, fitted and letterboxed, with a small play/pause and position
// overlay. The frames come from Qt Multimedia's FFmpeg backend through a video sink and are drawn with QPainter, so
// the view works offscreen and without GL. Qt's FFmpeg backend ignores loop counts: the end of the media queues a
// rewind and a new play (a direct call from the status handler would spin).
#include <QImage>
#include <QUrl>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QMediaPlayer;
class QToolButton;
class QVideoFrame;
class QVideoSink;
QT_END_NAMESPACE

namespace vesko {

class VideoPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerView(QWidget *parent = nullptr);
    ~VideoPlayerView() override;

    // Starts playing `path` from its beginning; an empty path stops and shows nothing.
    void play(const QString &path);
    void pause();
    QString path() const { return m_path; }
    bool hasFrame() const { return !m_frame.isNull(); }
    QMediaPlayer *player() const { return m_player; }

Q_SIGNALS:
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFrame(const QVideoFrame &frame);
    void refreshOverlay();

    QMediaPlayer *m_player;
    QVideoSink *m_sink;
    QToolButton *m_toggle;
    QString m_path;
    QImage m_frame;
};

} // namespace vesko
