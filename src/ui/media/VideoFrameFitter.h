#pragma once
// Turns the frames a video sink hands over into images fitted to the view that shows them, on a worker thread: the
// sink delivers on the thread that decodes, the conversion (YUV to RGB) and the fit run on the fitter's own worker,
// and only the finished image, already the view's size, reaches the thread of `context`. A frame that arrives while
// another is converted replaces the one waiting, so a busy machine drops frames instead of queueing them.
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QVideoFrame>

#include <functional>

namespace vesko {

class VideoFrameFitter {
public:
    // `shown` is called on the thread of `context`, with the latest image, never after stop().
    VideoFrameFitter(QObject *context, std::function<void(const QImage &)> shown);
    ~VideoFrameFitter();
    VideoFrameFitter(const VideoFrameFitter &) = delete;
    VideoFrameFitter &operator=(const VideoFrameFitter &) = delete;

    // The box the images are fitted in (aspect kept), in pixels; empty: the frame's own size. Any thread.
    void setTarget(QSize size);
    // Any thread.
    void offer(const QVideoFrame &frame);
    // Drops the frames offered so far, those being converted included: none of them is shown. Any thread.
    void discard();
    // Drops what waits and returns once the worker is idle; nothing is shown afterwards. Any thread but the worker.
    void stop();

    // A frame's image fitted in `target` (aspect kept); the image as it is when it already fits exactly or the
    // target is empty.
    static QImage fitted(const QImage &image, QSize target);

private:
    void drain();
    void deliver();

    QObject *m_context;
    std::function<void(const QImage &)> m_shown;
    QThreadPool m_worker;
    QMutex m_mutex;
    QSize m_target;
    QVideoFrame m_waiting;
    QImage m_ready;
    bool m_converting = false;
    bool m_posted = false;
    bool m_stopped = false;
    quint64 m_generation = 0; // moves on with each discard()
};

} // namespace vesko
