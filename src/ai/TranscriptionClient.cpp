/*
 * Speech-to-text client for a server on this computer. transcribe posts the WAV as a multipart
 * form and reads back the "text" field, and isAvailable sends a GET probe to see whether a server
 * answers. Both refuse a non-loopback base URL or a null network manager before any request is
 * built. fromSettings replaces blank settings with the defaults. Every request goes through
 * HttpClient with a 1 MiB reply cap.
 */
#include "ai/TranscriptionClient.h"

#include "ai/AIProvider.h"
#include "ai/AIProviderError.h"
#include "ai/LocalModelProvider.h"
#include "backend/NetworkError.h"
#include "backend/http/FormBody.h"
#include "backend/http/HttpClient.h"
#include "model/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace vesko {

const QString TranscriptionClient::baseURLKey = u"vesko.dictation.baseURL"_s;
const QString TranscriptionClient::modelKey = u"vesko.dictation.model"_s;

QUrl TranscriptionClient::defaultBaseURL()
{
    return QUrl(u"http://127.0.0.1:8000/v1"_s);
}

QString TranscriptionClient::defaultModel()
{
    return u"whisper-1"_s;
}

TranscriptionClient::TranscriptionClient(QUrl baseURL, QString model, QNetworkAccessManager *network)
    : m_baseURL(std::move(baseURL))
    , m_model(std::move(model))
    , m_network(network)
{
}

TranscriptionClient TranscriptionClient::fromSettings(const Settings &settings, QNetworkAccessManager *network)
{
    // Trimming makes a setting that holds only spaces count as unset, so the default is used.
    const QString base = settings.text(baseURLKey).trimmed();
    const QString model = settings.text(modelKey).trimmed();
    return TranscriptionClient(base.isEmpty() ? defaultBaseURL() : QUrl(base), model.isEmpty() ? defaultModel() : model,
                               network);
}

MultipartBody TranscriptionClient::requestBody(const QByteArray &wav, const QString &language) const
{
    MultipartBody body;
    body.addFile(u"file"_s, u"audio.wav"_s, u"audio/wav"_s, wav);
    body.addField(u"model"_s, m_model);
    body.addField(u"language"_s, language);
    body.addField(u"response_format"_s, u"json"_s);
    return body;
}

QString TranscriptionClient::readReply(const QByteArray &body)
{
    // Bytes that are not JSON give a null document whose object() is empty and whose "text" is
    // undefined. Either check then rejects the reply.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue text = document.object().value(u"text"_s);
    if (!document.isObject() || !text.isString())
        throw AIProviderError::invalidResponse(u"réponse de transcription sans texte"_s);
    return text.toString().trimmed();
}

QCoro::Task<bool> TranscriptionClient::isAvailable(HttpCancellation cancellation) const
{
    const QUrl baseURL = m_baseURL;
    QNetworkAccessManager *network = m_network;
    if (!LocalModelProvider::isLoopback(baseURL) || network == nullptr)
        co_return false;
    HttpRequest request;
    request.url = endpointURL(baseURL, u"/models"_s);
    request.timeout = LocalModelProvider::statusTimeout;
    request.maxReplyBytes = maxReplyBytes;
    // The transfer time-out counts silence only: this deadline bounds a trickling answer too.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The lambda holds a copy of the caller's cancellation, so the deadline cancels the caller's
    // request as a whole. The timer belongs to the coroutine frame and is destroyed, and so
    // stopped, when the task ends.
    QObject::connect(timer.get(), &QTimer::timeout, [cancellation] { cancellation.cancel(); });
    timer->start(LocalModelProvider::statusTimeout);
    HttpClient client(*network);
    bool answers = false;
    try {
        const HttpResponse response = co_await client.send(std::move(request), cancellation);
        // Any status from 1 to 499, including 401 or 404, counts as an answer because the probe
        // only asks whether a server is there. A status of 0 counts as none.
        answers = response.status > 0 && response.status < 500;
    } catch (const NetworkError &) {
        answers = false;
    }
    co_return answers;
}

QCoro::Task<QString> TranscriptionClient::transcribe(QByteArray wav, QString language,
                                                     HttpCancellation cancellation) const
{
    if (!LocalModelProvider::isLoopback(m_baseURL) || m_network == nullptr)
        throw AIProviderError::refused(u"La reconnaissance vocale n'est pas disponible pour le moment."_s);
    const MultipartBody body = requestBody(wav, language);
    // Emptying the parameter releases the frame's own handle on the audio bytes while the request
    // is in flight.
    wav = QByteArray();
    HttpRequest request;
    request.method = "POST"_ba;
    request.url = endpointURL(m_baseURL, u"/audio/transcriptions"_s);
    request.withHeader("Content-Type"_ba, body.contentType());
    request.body = body.toByteArray();
    request.timeout = requestTimeout;
    request.maxReplyBytes = maxReplyBytes;
    QNetworkAccessManager *network = m_network;
    HttpClient client(*network);
    const HttpResponse response = co_await client.send(std::move(request), std::move(cancellation));
    if (!response.isSuccess())
        throw AIProviderError::http(response.status, QString::fromUtf8(response.body.left(300)));
    co_return readReply(response.body);
}

} // namespace vesko
