// The media module: video playback and the microphone on Qt Multimedia, opened by the application on first use
// (see ui/common/MediaModule.h). It links Qt only.
#include "ui/common/MediaModule.h"
#include "ui/media/VideoFrameFitter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace vesko {

namespace {

// Qt's FFmpeg backend ignores loop counts: the end of the media queues a rewind and a new play (a direct call from
// the status handler would spin). Frames are taken on the thread that decodes them and converted and fitted off the
// main thread (see VideoFrameFitter): the owner's thread only receives images of the size it shows.
class QtMediaPlayback final : public MediaPlayback {
public:
    explicit QtMediaPlayback(Callbacks callbacks)
        : m_callbacks(std::move(callbacks))
        , m_fitter(std::make_shared<VideoFrameFitter>(&m_context, [this](const QImage &image) {
            if (m_callbacks.frameShown)
                m_callbacks.frameShown(image);
        }))
    {
        m_player.setVideoSink(&m_sink);
        // Direct: the frame is handed over on the decoding thread. The connection holds the fitter, so a frame in
        // flight while the playback goes finds it stopped rather than gone.
        QObject::connect(
            &m_sink, &QVideoSink::videoFrameChanged, &m_context,
            [fitter = m_fitter](const QVideoFrame &frame) { fitter->offer(frame); }, Qt::DirectConnection);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_context,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status != QMediaPlayer::EndOfMedia)
                                 return;
                             QMetaObject::invokeMethod(
                                 &m_context,
                                 [this] {
                                     m_player.setPosition(0);
                                     m_player.play();
                                 },
                                 Qt::QueuedConnection);
                         });
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_context, [this] {
            if (m_callbacks.stateChanged)
                m_callbacks.stateChanged();
        });
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_context, [this] {
            if (m_callbacks.positionChanged)
                m_callbacks.positionChanged();
        });
    }

    ~QtMediaPlayback() override
    {
        // Nothing reaches the callbacks' owner once it lets go of the playback.
        QObject::disconnect(&m_player, nullptr, &m_context, nullptr);
        QObject::disconnect(&m_sink, nullptr, &m_context, nullptr);
        m_player.stop();
        m_fitter->stop();
    }

    void setSource(const QString &path) override
    {
        m_player.stop();
        m_fitter->discard(); // nothing of the previous source reaches the owner
        m_player.setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    void setFrameSize(QSize size) override { m_fitter->setTarget(size); }

private:
    Callbacks m_callbacks;
    // Receives the player's signals and the fitted frames; declared first of the Qt objects, so it outlives them
    // while they are torn down.
    QObject m_context;
    std::shared_ptr<VideoFrameFitter> m_fitter;
    QVideoSink m_sink;
    QMediaPlayer m_player;
};

class QtMediaMicrophone final : public MediaMicrophone {
public:
    QtMediaMicrophone(int sampleRate, int channelCount)
    {
        m_format.setSampleRate(sampleRate);
        m_format.setChannelCount(channelCount);
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    ~QtMediaMicrophone() override { stop(); }

    bool start(std::function<void(const QByteArray &)> received) override
    {
        if (m_source)
            return true;
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return false;
        auto source = std::make_unique<QAudioSource>(device, m_format);
        QIODevice *io = source->start();
        if (io == nullptr || source->error() != QAudio::NoError) {
            source->stop();
            return false;
        }
        m_source = std::move(source);
        m_device = io;
        m_received = std::move(received);
        QObject::connect(io, &QIODevice::readyRead, &m_context, [this] {
            if (m_received)
                m_received(m_device->readAll());
        });
        return true;
    }

    void stop() override
    {
        if (!m_source)
            return;
        QObject::disconnect(m_device, nullptr, &m_context, nullptr);
        m_source->stop();
        m_source.reset();
        m_device = nullptr;
        m_received = nullptr;
    }

private:
    QAudioFormat m_format;
    QObject m_context;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_device = nullptr; // the source's
    std::function<void(const QByteArray &)> m_received;
};

class QtMediaModule final : public MediaModule {
public:
    std::unique_ptr<MediaPlayback> createPlayback(MediaPlayback::Callbacks callbacks) override
    {
        return std::make_unique<QtMediaPlayback>(std::move(callbacks));
    }
    std::unique_ptr<MediaMicrophone> createMicrophone(int sampleRate, int channelCount) override
    {
        return std::make_unique<QtMediaMicrophone>(sampleRate, channelCount);
    }
};

} // namespace

} // namespace vesko

extern "C" Q_DECL_EXPORT vesko::MediaModule *veskoMediaModule()
{
    static vesko::QtMediaModule module;
    return &module;
}
