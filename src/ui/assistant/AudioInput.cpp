#include "ui/assistant/AudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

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
    if (m_source)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    auto source = std::make_unique<QAudioSource>(device, format());
    QIODevice *io = source->start();
    if (io == nullptr || source->error() != QAudio::NoError) {
        source->stop();
        return false;
    }
    m_source = std::move(source);
    m_device = io;
    connect(m_device, &QIODevice::readyRead, this, &SystemAudioInput::readAvailable);
    return true;
}

void SystemAudioInput::stop()
{
    if (!m_source)
        return;
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_device = nullptr;
    m_pending.clear();
}

void SystemAudioInput::readAvailable()
{
    if (m_device == nullptr)
        return;
    m_pending += m_device->readAll();
    const qsizetype chunk = qsizetype(framesPerBuffer) * format().bytesPerFrame();
    while (m_pending.size() >= chunk) {
        const QByteArray buffer = m_pending.left(chunk);
        m_pending.remove(0, chunk);
        Q_EMIT bufferReady(buffer, format());
    }
}

} // namespace vesko
