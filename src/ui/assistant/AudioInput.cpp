/*
 * Delivers the default microphone's input as fixed 16 kHz mono Int16 buffers: start opens it
 * through the media module, take cuts the incoming bytes into whole buffers for the handler, and
 * stop closes it and drops any partial buffer.
 */
#include "ui/assistant/AudioInput.h"

#include "ui/common/MediaModule.h"

namespace vesko {

QAudioFormat AudioInput::format()
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

SystemAudioInput::SystemAudioInput(QObject *parent)
    : AudioInput(parent)
{
}

SystemAudioInput::~SystemAudioInput()
{
    stop();
}

bool SystemAudioInput::start()
{
    // Starting an open input succeeds without reopening it.
    if (m_microphone)
        return true;
    MediaModule *media = MediaModule::instance();
    if (!media)
        return false;
    const QAudioFormat wanted = format();
    std::unique_ptr<MediaMicrophone> microphone = media->createMicrophone(wanted.sampleRate(), wanted.channelCount());
    if (!microphone->start([this](const QByteArray &bytes) { take(bytes); }))
        return false;
    // The microphone is kept only after it started, so a failed start leaves isOpen false.
    m_microphone = std::move(microphone);
    return true;
}

void SystemAudioInput::stop()
{
    if (!m_microphone)
        return;
    m_microphone->stop();
    m_microphone.reset();
    // Leftover bytes are dropped so the next start does not mix in old audio.
    m_pending.clear();
}

void SystemAudioInput::take(const QByteArray &bytes)
{
    m_pending += bytes;
    // 1024 frames of 2 bytes each, so 2048 bytes; for example, 3000 bytes pending give one buffer
    // and leave 952 waiting.
    const qsizetype chunk = qsizetype(framesPerBuffer) * format().bytesPerFrame();
    while (m_pending.size() >= chunk) {
        const QByteArray buffer = m_pending.left(chunk);
        m_pending.remove(0, chunk);
        deliverBuffer(buffer, format());
    }
}

} // namespace vesko
