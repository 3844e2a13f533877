#pragma once
// The microphone as dictation uses it: 16 kHz mono 16-bit PCM, handed over in buffers of 1024 frames on the main
// thread. SystemAudioInput reads the desktop's default input through the media module; tests give their own input.
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace vesko {

class MediaMicrophone;

class AudioInput : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;
    static constexpr int framesPerBuffer = 1024;
    static QAudioFormat format(); // 16 kHz, mono, Int16

    // Receives each buffer with its format. A plain callback rather than a signal: a signal would register
    // QAudioFormat's meta-type and tie the application to Qt Multimedia at start.
    using BufferHandler = std::function<void(const QByteArray &samples, const QAudioFormat &format)>;

    using QObject::QObject;
    // Opens the input; false when there is none or it cannot be opened (nothing is kept open then).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isOpen() const = 0;

    void setBufferHandler(BufferHandler handler) { m_handler = std::move(handler); }

protected:
    void deliverBuffer(const QByteArray &samples, const QAudioFormat &format)
    {
        if (m_handler)
            m_handler(samples, format);
    }

private:
    BufferHandler m_handler;
};

class SystemAudioInput : public AudioInput {
    Q_OBJECT
public:
    explicit SystemAudioInput(QObject *parent = nullptr);
    ~SystemAudioInput() override;

    bool start() override;
    void stop() override;
    bool isOpen() const override { return m_microphone != nullptr; }

private:
    void take(const QByteArray &bytes);

    std::unique_ptr<MediaMicrophone> m_microphone;
    QByteArray m_pending;
};

} // namespace vesko
