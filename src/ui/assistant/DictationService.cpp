/*
 * Runs one dictation at a time as a small state machine. toggle() moves from idle or denied to
 * requesting and asks the server whether it answers; begin() then opens the microphone and
 * switches to listening. Audio arrives through the input's buffer handler into takeBuffer(), which
 * keeps suitable samples in m_pcm and smooths a loudness level. poll(), run by the timer or by
 * tests, ends the dictation on silence or length, or sends all audio so far as a WAV file. Every
 * asynchronous answer carries the generation it started under and is dropped once m_generation has
 * moved on, which is how stop() and cancel() silence stale requests.
 */
#include "ui/assistant/DictationService.h"

#include "ui/assistant/AudioInput.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Never throws: a failed request is simply no new text.
QCoro::Task<std::optional<QString>> dictationTranscript(TranscriptionClient client, QByteArray wav, QString language,
                                                        HttpCancellation cancellation)
{
    std::optional<QString> text;
    try {
        text = co_await client.transcribe(std::move(wav), std::move(language), std::move(cancellation));
    } catch (const std::exception &) {
        // A thrown std::exception becomes an empty optional, so the callback in sendRequest()
        // treats it like a request that returned no text.
        text.reset();
    }
    co_return text;
}

// Any std::exception counts as no answer, which toggle() turns into the denied state with
// unavailableText().
QCoro::Task<bool> dictationServerAnswers(TranscriptionClient client, HttpCancellation cancellation)
{
    bool answers = false;
    try {
        answers = co_await client.isAvailable(std::move(cancellation));
    } catch (const std::exception &) {
        answers = false;
    }
    co_return answers;
}

// The default clock is a shared QElapsedTimer started here, so the lambda and all its copies
// return milliseconds since the service was built.
std::function<qint64()> dictationMonotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

// Empty factory or clock arguments fall back to the system microphone and the elapsed-time clock,
// so tests can inject either one alone.
DictationService::DictationService(TranscriptionClient client, InputFactory makeInput, std::function<qint64()> now,
                                   int tickMs, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_makeInput(makeInput ? std::move(makeInput) : InputFactory([] { return std::make_unique<SystemAudioInput>(); }))
    , m_now(now ? std::move(now) : dictationMonotonicClock())
{
    // With tickMs of 0 or less the timer gets no interval and no connection; begin() checks the
    // interval before starting it, so poll() runs only when called.
    if (tickMs > 0) {
        m_timer.setInterval(tickMs);
        connect(&m_timer, &QTimer::timeout, this, &DictationService::poll);
    }
}

DictationService::~DictationService()
{
    // Aborts running requests before the microphone is closed and its buffer handler, which
    // captures this, goes away.
    m_cancellation.cancel();
    closeInput();
}

QString DictationService::unavailableText()
{
    return u"La reconnaissance vocale n'est pas disponible pour le moment."_s;
}

QString DictationService::noInputText()
{
    return u"Autorise le micro pour VeskoDesk dans les paramètres de ton bureau et vérifie qu'un micro est branché."_s;
}

QString DictationService::recognitionLocale(const QString &preferredLanguage, const QString &region)
{
    // An empty preference counts as French. For example, ("", "BE") gives "fr-BE", ("fr", "CH")
    // gives "fr-FR", and ("en", "BE") returns "en" unchanged.
    const QString language = preferredLanguage.isEmpty() ? u"fr"_s : preferredLanguage;
    if (language != u"fr"_s)
        return language;
    return region == u"BE"_s ? u"fr-BE"_s : u"fr-FR"_s;
}

QString DictationService::requestLanguage(const QString &locale)
{
    // Keeps the part before the first '-', then before the first '_', and lowercases it: "fr-BE"
    // and "FR_fr" both give "fr".
    return locale.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
}

double DictationService::bufferLevel(const QByteArray &samples, const QAudioFormat &format)
{
    const int frameBytes = format.bytesPerFrame();
    const int channels = format.channelCount();
    // A format without frame size or channels would divide by zero below; a buffer shorter than
    // one frame also reads as silent.
    if (frameBytes <= 0 || channels <= 0)
        return 0;
    const qsizetype frames = samples.size() / frameBytes;
    if (frames == 0)
        return 0;
    double sum = 0;
    // Only every eighth frame is read, and only its first sample, which belongs to the first
    // channel. For example, 800 frames read frames 0, 8, …, 792, which is 100 values.
    for (qsizetype frame = 0; frame < frames; frame += 8) {
        const char *at = samples.constData() + frame * frameBytes;
        double value = 0;
        // Int16 is scaled into [-1, 1) by 32768. Float is read as it is. Any other format returns
        // 0 at once.
        if (format.sampleFormat() == QAudioFormat::Int16)
            value = qFromLittleEndian<qint16>(at) / 32768.0;
        else if (format.sampleFormat() == QAudioFormat::Float)
            value = qFromLittleEndian<float>(at);
        else
            return 0;
        sum += value * value;
    }
    // Fewer than 8 frames divide by 1. Otherwise the sum is divided by frames / 8 in integer
    // division; for example, 800 frames divide by 100.
    const double divisor = frames >= 8 ? double(frames / 8) : 1.0;
    // The RMS is multiplied by 12 and capped at 1: an RMS of 0.05 shows as 0.6, and anything from
    // about 0.084 up fills the meter.
    return std::min(1.0, std::sqrt(sum / divisor) * 12);
}

QByteArray DictationService::wavFile(const QByteArray &pcm)
{
    QByteArray out;
    out.reserve(44 + pcm.size());
    const auto put32 = [&out](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    const auto put16 = [&out](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    const quint32 rate = AudioInput::sampleRate;
    out.append("RIFF", 4);
    // The RIFF size counts everything after this field, which is the remaining 36 header bytes
    // plus the data. For example, 32 000 bytes of PCM give 32 036.
    put32(quint32(36 + pcm.size()));
    out.append("WAVEfmt ", 8);
    put32(16);       // size of the format chunk
    put16(1);        // PCM
    put16(1);        // mono
    put32(rate);     // sample rate
    // One mono 16-bit sample is 2 bytes, so the byte rate is rate × 2 and one frame (block align)
    // is 2 bytes.
    put32(rate * 2); // byte rate
    put16(2);        // block align
    put16(16);       // bits per sample
    out.append("data", 4);
    put32(quint32(pcm.size()));
    out.append(pcm);
    return out;
}

void DictationService::setState(State state, const QString &message)
{
    // Emits only on a real change, so setting idle again, or the same denied message, does not
    // notify listeners twice.
    if (m_state == state && m_deniedMessage == message)
        return;
    m_state = state;
    m_deniedMessage = message;
    Q_EMIT stateChanged();
}

void DictationService::toggle(Callback callback)
{
    if (m_state == State::listening) {
        stop();
        return;
    }
    if (m_state == State::requesting)
        return;
    // A new dictation drops whatever the previous one still had to say.
    m_cancellation.cancel();
    m_cancellation = HttpCancellation();
    // Each start takes a new generation. The server check below and the buffer handler compare
    // against it, so answers belonging to an earlier start are ignored.
    const quint64 generation = ++m_generation;
    m_callback = std::move(callback);
    m_pcm.clear();
    m_lastDelivered.clear();
    m_inFlight = false;
    setState(State::requesting);
    QCoro::connect(dictationServerAnswers(m_client, m_cancellation), this, [this, generation](bool answers) {
        // This answer is dropped if stop() or cancel() ran in the meantime (both bump the
        // generation) or the state left requesting.
        if (generation != m_generation || m_state != State::requesting)
            return;
        if (!answers) {
            setState(State::denied, unavailableText());
            return;
        }
        begin(generation);
    });
}

void DictationService::begin(quint64 generation)
{
    std::unique_ptr<AudioInput> input = m_makeInput();
    // A null input from the factory means no microphone is available.
    if (!input) {
        setState(State::denied, noInputText());
        return;
    }
    // The input is this service's own: the handler goes with it.
    input->setBufferHandler([this, generation](const QByteArray &samples, const QAudioFormat &format) {
        if (generation == m_generation && m_state == State::listening)
            takeBuffer(samples, format);
    });
    // If start fails, the local pointer destroys the input and its handler on return, and m_input
    // stays empty.
    if (!input->start()) {
        setState(State::denied, noInputText());
        return;
    }
    m_input = std::move(input);
    // Both clocks start here. The first request goes out about resendIntervalMs after listening
    // begins, and silence counts from now even before any text arrives.
    m_lastResultAt = m_now();
    m_lastSendAt = m_lastResultAt;
    setState(State::listening);
    if (m_timer.interval() > 0)
        m_timer.start();
}

void DictationService::takeBuffer(const QByteArray &samples, const QAudioFormat &format)
{
    // Only buffers already in the layout wavFile() declares are kept. Others still move the level
    // meter but add no audio.
    if (format.sampleFormat() == QAudioFormat::Int16 && format.channelCount() == 1
        && format.sampleRate() == AudioInput::sampleRate)
        m_pcm += samples;
    // Exponential smoothing with 70 % old and 30 % new. Starting from 0, buffers at level 1.0 give
    // 0.3, then 0.51, then 0.657.
    const double level = 0.7 * m_level + 0.3 * bufferLevel(samples, format);
    if (level != m_level) {
        m_level = level;
        Q_EMIT levelChanged();
    }
}

qint64 DictationService::audioMs() const
{
    // Two bytes per mono Int16 sample: 32 000 bytes at 16 000 Hz give 16 000 samples, which is
    // 1000 ms.
    return m_pcm.size() / 2 * 1000 / AudioInput::sampleRate;
}

void DictationService::poll()
{
    if (m_state != State::listening)
        return;
    const qint64 now = m_now();
    // Silence is measured from the last new text (or from begin()), not from loudness. Either
    // limit goes through stop(), which sends the final request.
    if (now - m_lastResultAt >= silenceMs || audioMs() >= maximumAudioMs) {
        stop();
        return;
    }
    // At most one interim request runs at a time, and each one re-sends all audio heard so far.
    if (!m_inFlight && now - m_lastSendAt >= resendIntervalMs && !m_pcm.isEmpty())
        sendRequest(false);
}

void DictationService::sendRequest(bool final)
{
    // A final request is never marked in flight, so hasRequestInFlight() reads false after stop().
    m_inFlight = !final;
    m_lastSendAt = m_now();
    // stop() bumps the generation before a final request, so the final captures the new value and
    // is accepted, while earlier interim answers are dropped.
    const quint64 generation = m_generation;
    // The preference is fixed to "fr", so whatever the territory, requestLanguage() yields "fr".
    const QString language = requestLanguage(
        recognitionLocale(u"fr"_s, QLocale().territoryToCode(QLocale().territory())));
    // wavFile() builds a new array from the audio held now; samples added later go into the next
    // request.
    QCoro::connect(dictationTranscript(m_client, wavFile(m_pcm), language, m_cancellation), this,
                   [this, generation, final](const std::optional<QString> &text) {
                       if (generation != m_generation)
                           return;
                       if (!final)
                           m_inFlight = false;
                       if (text)
                           deliver(*text);
                   });
}

void DictationService::deliver(const QString &text)
{
    // Interim requests resend all audio, so the same text often comes back. Duplicates and empty
    // texts neither reach the callback nor reset the silence clock, and that is what lets
    // unchanged text end listening.
    if (text.isEmpty() || text == m_lastDelivered)
        return;
    m_lastDelivered = text;
    m_lastResultAt = m_now();
    // Copied: the callback may toggle or cancel, which replaces it.
    const Callback callback = m_callback;
    if (callback)
        callback(text);
}

void DictationService::closeInput()
{
    // The timer stops first so poll() no longer runs. The level drops to 0 with a signal so a
    // meter empties.
    m_timer.stop();
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    if (m_level != 0) {
        m_level = 0;
        Q_EMIT levelChanged();
    }
}

void DictationService::stop()
{
    // While the server check is still pending there is no audio yet, so stopping is the same as
    // cancelling.
    if (m_state == State::requesting) {
        cancel();
        return;
    }
    if (m_state != State::listening)
        return;
    // The input closes before the final request, so no buffer is added once the last audio is
    // fixed.
    closeInput();
    setState(State::idle);
    // The last words: everything heard, read once more; the request still running has less to say.
    m_cancellation.cancel();
    m_cancellation = HttpCancellation();
    const bool hasAudio = !m_pcm.isEmpty();
    ++m_generation;
    m_inFlight = false;
    if (hasAudio)
        sendRequest(true);
}

void DictationService::cancel()
{
    // Bumping the generation makes every pending answer, interim or final, return before
    // delivering anything.
    ++m_generation;
    m_cancellation.cancel();
    m_cancellation = HttpCancellation();
    m_inFlight = false;
    closeInput();
    // A denied state is left as it is, so its message stays until the next toggle.
    if (m_state == State::listening || m_state == State::requesting)
        setState(State::idle);
}

} // namespace vesko
