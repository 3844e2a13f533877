#pragma once
// Dictation for the assistant's prompt: listens to the microphone and has a transcription server on this
// computer read what was said so far, about every 1.5 s, one request at a time. Each new text reaches the caller's
// callback on the main thread. Listening ends after 2.5 s without a new text or after 60 s of audio, or by stop();
// those three deliver one last transcription of all the audio. cancel() (a send, leaving the page, a user edit,
// destruction) ends at once, aborts the requests and delivers nothing more.
//
// Before the microphone opens the server must answer (TranscriptionClient::isAvailable); otherwise, or when no
// input can be opened, the state is denied with a French message until the next toggle. One dictation at a time.
#include "ai/TranscriptionClient.h"
#include "backend/http/HttpCancellation.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vesko {

class AudioInput;

class DictationService : public QObject {
    Q_OBJECT
public:
    enum class State { denied, idle, requesting, listening };
    using Callback = std::function<void(const QString &)>;
    using InputFactory = std::function<std::unique_ptr<AudioInput>()>;

    static constexpr qint64 resendIntervalMs = 1500;
    static constexpr qint64 silenceMs = 2500;
    static constexpr qint64 maximumAudioMs = 60'000;

    // `client` reaches the transcription server; `makeInput` gives the microphone (a SystemAudioInput by
    // default). `now` is a monotonic clock in milliseconds; with `tickMs` 0 no timer runs and tests call poll().
    DictationService(TranscriptionClient client, InputFactory makeInput = {}, std::function<qint64()> now = {},
                     int tickMs = 100, QObject *parent = nullptr);
    ~DictationService() override;

    static QString unavailableText();
    static QString noInputText();
    // The recognition locale: French reads "fr-BE" in Belgium, "fr-FR" elsewhere; another language is kept.
    static QString recognitionLocale(const QString &preferredLanguage, const QString &region);
    // The language sent to the server ("fr" for "fr-FR").
    static QString requestLanguage(const QString &locale);
    // The loudness of one buffer: every eighth sample of the first channel, RMS × 12, capped at 1; Int16 and
    // Float samples, 0 for other formats or no frames.
    static double bufferLevel(const QByteArray &samples, const QAudioFormat &format);
    // A 44-byte RIFF header and the samples: 16 kHz mono 16-bit PCM.
    static QByteArray wavFile(const QByteArray &pcm);

    State state() const { return m_state; }
    QString deniedMessage() const { return m_deniedMessage; }
    double level() const { return m_level; }
    bool isListening() const { return m_state == State::listening; }
    bool hasRequestInFlight() const { return m_inFlight; }

    // Starts (from idle or denied), stops while listening; a toggle while starting changes nothing.
    void toggle(Callback callback);
    // Ends listening and delivers one last transcription; a pending start is cancelled.
    void stop();
    // Ends everything at once: no more transcripts, requests aborted, the input closed.
    void cancel();
    // Checks the silence and length limits and sends the next request when due (run by the timer).
    void poll();

Q_SIGNALS:
    void stateChanged();
    void levelChanged();

private:
    void begin(quint64 generation);
    void setState(State state, const QString &message = {});
    void closeInput();
    void takeBuffer(const QByteArray &samples, const QAudioFormat &format);
    void sendRequest(bool final);
    void deliver(const QString &text);
    qint64 audioMs() const;

    TranscriptionClient m_client;
    InputFactory m_makeInput;
    std::function<qint64()> m_now;
    QTimer m_timer;
    State m_state = State::idle;
    QString m_deniedMessage;
    double m_level = 0;
    Callback m_callback;
    std::unique_ptr<AudioInput> m_input;
    QByteArray m_pcm;
    QString m_lastDelivered;
    qint64 m_lastResultAt = 0;
    qint64 m_lastSendAt = 0;
    bool m_inFlight = false;
    quint64 m_generation = 0;
    HttpCancellation m_cancellation;
};

} // namespace vesko
