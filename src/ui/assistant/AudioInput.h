#pragma once
// The microphone as dictation uses it: 16 kHz mono 16-bit PCM, handed over in buffers of 1024 frames on the main
// thread. SystemAudioInput reads the desktop's default input through Qt Multimedia; tests give their own input.
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <memory>

QT_BEGIN_NAMESPACE
class QAudioSource;
class QIODevice;
QT_END_NAMESPACE

namespace vesko {

class AudioInput : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;
    static constexpr int framesPerBuffer = 1024;
    static QAudioFormat format(); // 16 kHz, mono, Int16

    using QObject::QObject;
    // Opens the input; false when there is none or it cannot be opened (nothing is kept open then).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isOpen() const = 0;

Q_SIGNALS:
    void bufferReady(const QByteArray &samples, const QAudioFormat &format);
};

class SystemAudioInput : public AudioInput {
    Q_OBJECT
public:
    explicit SystemAudioInput(QObject *parent = nullptr);
    ~SystemAudioInput() override;

    bool start() override;
    void stop() override;
    bool isOpen() const override { return m_source != nullptr; }

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_device = nullptr;
    QByteArray m_pending;
};

} // namespace vesko
