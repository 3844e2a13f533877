/*
 * offer, drain and deliver share one frame slot and one image slot under a single mutex. offer
 * overwrites the waiting frame and starts drain only when no conversion runs. drain keeps taking
 * the newest frame until none waits, and each fitted image replaces the ready one, with at most
 * one deliver queued to the context's thread. discard moves a generation on so older images are
 * dropped, and stop sets a flag that every step checks.
 */
#include "ui/media/VideoFrameFitter.h"

#include <QMutexLocker>

namespace vesko {

VideoFrameFitter::VideoFrameFitter(QObject *context, std::function<void(const QImage &)> shown)
    : m_context(context)
    , m_shown(std::move(shown))
{
    // One thread, so conversions never overlap and drain is the only reader of the waiting frame.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

VideoFrameFitter::~VideoFrameFitter()
{
    stop();
}

void VideoFrameFitter::setTarget(QSize size)
{
    const QMutexLocker lock(&m_mutex);
    m_target = size;
}

void VideoFrameFitter::offer(const QVideoFrame &frame)
{
    const QMutexLocker lock(&m_mutex);
    if (m_stopped || !frame.isValid())
        return;
    m_waiting = frame;
    // The running drain picks up the replaced frame on its next pass, so no second task is
    // started.
    if (m_converting)
        return;
    m_converting = true;
    m_worker.start([this] { drain(); });
}

void VideoFrameFitter::discard()
{
    const QMutexLocker lock(&m_mutex);
    ++m_generation;
    m_waiting = QVideoFrame();
    m_ready = QImage();
}

void VideoFrameFitter::stop()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_waiting = QVideoFrame();
        m_ready = QImage();
    }
    m_worker.waitForDone();
}

QImage VideoFrameFitter::fitted(const QImage &image, QSize target)
{
    if (image.isNull() || target.isEmpty())
        return image;
    // Example: a 1920×1080 image in a 640×640 box gives 640×360; expandedTo keeps a very thin
    // result at least one pixel on each side.
    const QSize size = image.size().scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void VideoFrameFitter::drain()
{
    for (;;) {
        QVideoFrame frame;
        QSize target;
        quint64 generation = 0;
        {
            const QMutexLocker lock(&m_mutex);
            if (m_stopped || !m_waiting.isValid()) {
                m_converting = false;
                return;
            }
            frame = std::exchange(m_waiting, QVideoFrame());
            target = m_target;
            generation = m_generation;
        }
        QImage image = fitted(frame.toImage(), target);
        frame = QVideoFrame(); // the decoder's buffer goes back before the wait for the next one
        if (image.isNull())
            continue;
        const QMutexLocker lock(&m_mutex);
        // A discard() during the conversion moved the generation on, so this image belongs to
        // frames already dropped.
        if (m_stopped || generation != m_generation)
            continue;
        m_ready = std::move(image);
        // Newer images only replace m_ready until the queued deliver runs.
        if (!m_posted) {
            m_posted = true;
            QMetaObject::invokeMethod(
                m_context, [this] { deliver(); }, Qt::QueuedConnection);
        }
    }
}

void VideoFrameFitter::deliver()
{
    QImage image;
    {
        const QMutexLocker lock(&m_mutex);
        // Cleared first, so the next image drain finishes queues a new deliver.
        m_posted = false;
        if (m_stopped)
            return;
        image = std::exchange(m_ready, QImage());
    }
    if (!image.isNull() && m_shown)
        m_shown(image);
}

} // namespace vesko
