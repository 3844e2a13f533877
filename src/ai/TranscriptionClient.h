#pragma once
// Speech to text on a transcription server running on this computer (an OpenAI-compatible
// "/audio/transcriptions" endpoint, such as a local Whisper server). Dictation sends it the WAV of what was
// said so far and shows the text it answers.
//
// Nothing may leave the computer: a base URL that is not a loopback address (LocalModelProvider::isLoopback) is
// refused before any request. Immutable; the network manager must outlive every task. Errors of transcribe:
// AIProviderError::refused (address refused), http (any status outside 2xx), invalidResponse (no JSON object or
// no text), and NetworkError for the transport (time-out, cut connection, oversized reply, cancellation).
#include "backend/http/HttpCancellation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class MultipartBody;
class Settings;

class TranscriptionClient {
public:
    static const QString baseURLKey; // "vesko.dictation.baseURL"
    static const QString modelKey;   // "vesko.dictation.model"
    static QUrl defaultBaseURL();    // http://127.0.0.1:8000/v1
    static QString defaultModel();   // "whisper-1"
    static constexpr std::chrono::seconds requestTimeout{30};
    static constexpr qint64 maxReplyBytes = 1024 * 1024;

    TranscriptionClient(QUrl baseURL, QString model, QNetworkAccessManager *network);
    // The server and model the user set, or the defaults.
    static TranscriptionClient fromSettings(const Settings &settings, QNetworkAccessManager *network);

    const QUrl &baseURL() const { return m_baseURL; }
    const QString &model() const { return m_model; }

    // Whether the server answers: any HTTP status below 500 to GET <base>/models within
    // LocalModelProvider::statusTimeout. A refused address, no server, a 5xx or silence give false. Never throws.
    QCoro::Task<bool> isAvailable(HttpCancellation cancellation = {}) const;
    // The text the server reads in `wav`, spoken in `language` ("fr").
    QCoro::Task<QString> transcribe(QByteArray wav, QString language, HttpCancellation cancellation = {}) const;

    // The multipart form: file "audio.wav" (audio/wav), model, language, response_format "json".
    MultipartBody requestBody(const QByteArray &wav, const QString &language) const;
    // The "text" of the JSON reply; invalidResponse when there is none.
    static QString readReply(const QByteArray &body);

private:
    QUrl m_baseURL;
    QString m_model;
    QNetworkAccessManager *m_network;
};

} // namespace vesko
