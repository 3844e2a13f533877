/*
 * Talks to a model server on this computer through an OpenAI-style chat API. generateText refuses
 * any non-loopback address, then reads the model list afresh with fetchStatus, and only when the
 * model is listed posts a streamed chat body and reads the reply. fetchStatus maps a GET of the
 * model list, or the way it failed, onto a LocalModelStatus, bounded by an overall timer on top of
 * the transfer time-out. Failed requests pass through translatedError, which rewords HTTP failures
 * as refusals or invalid responses by matching words in the server's text. The provider keeps only
 * its settings, so each call builds its own request and client.
 */
#include "ai/LocalModelProvider.h"

#include "ai/AIProviderError.h"
#include "ai/ChatCompletions.h"
#include "backend/NetworkError.h"
#include "backend/http/HttpCancellation.h"
#include "backend/http/HttpClient.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Upper bound on the model list's size; a longer reply fails the read, and fetchStatus reports
// that as unknown.
constexpr qint64 kMaxModelListBytes = 4 * 1024 * 1024;

// The address as the user typed it, for messages: no user name, password, query or fragment.
QString shownAddress(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Servers word a prompt that does not fit their context differently: llama.cpp "exceeds the available context
// size", vLLM "maximum context length is", OpenAI's dialect the code "context_length_exceeded".
bool saysContextTooLong(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(u"context_length_exceeded"_s) || lower.contains(u"exceed_context_size"_s))
        return true;
    // The two exact codes are checked first; otherwise "context" together with length, size,
    // window or exceed counts, so "Context window full" matches while "length" alone does not.
    return lower.contains(u"context"_s)
           && (lower.contains(u"length"_s) || lower.contains(u"size"_s) || lower.contains(u"window"_s)
               || lower.contains(u"exceed"_s));
}

// Case-insensitive match on three spellings of a refusal under the server's content rules.
bool saysContentRefused(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(u"content_filter"_s) || lower.contains(u"content_policy"_s)
           || lower.contains(u"content policy"_s);
}

} // namespace

const QString LocalModelProvider::baseURLKey = u"vesko.ai.baseURL.apple"_s;

QUrl LocalModelProvider::defaultBaseURL()
{
    return QUrl(u"http://127.0.0.1:11434/v1"_s);
}

QString LocalModelProvider::contextTooLongText()
{
    // French text for the user; translatedError returns it as a refusal when saysContextTooLong
    // matches.
    return u"La demande est trop longue pour le modèle local. Réduis-la ou utilise Claude, OpenAI ou Gemini."_s;
}

QString LocalModelProvider::contentRefusedText()
{
    return u"Le modèle local a refusé ce contenu."_s;
}

LocalModelProvider::LocalModelProvider(QUrl baseURL, QString model, QNetworkAccessManager *network,
                                       std::chrono::milliseconds textTimeout)
    : m_baseURL(std::move(baseURL))
    , m_model(std::move(model))
    , m_network(network)
    , m_textTimeout(textTimeout)
{
}

bool LocalModelProvider::isLoopback(const QUrl &url)
{
    // An invalid URL or any scheme other than http or https is refused before the host is
    // examined.
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        return false;
    const QString host = url.host();
    // "localhost" is accepted by name, without resolving it; any other name fails the address
    // parse below and is refused.
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray LocalModelProvider::chatBody(const AITextRequest &request) const
{
    // The request's limit is clamped to 1..maxResponseTokens, so 0 or a negative value sends 1 and
    // 5000 sends 3000; images are never sent and the answer is asked as a stream.
    return ChatCompletions::body(
        m_model, request,
        {.sendImages = false, .maxTokens = std::clamp(request.maxTokens, 1, maxResponseTokens), .stream = true});
}

QString LocalModelProvider::readChatReply(const QByteArray &reply)
{
    const ChatCompletions::Message message = ChatCompletions::streamedMessage(reply);
    // A refusal text or a content_filter finish reason is checked before the content, so a
    // filtered stop that still carries partial text fails as refused.
    if (!message.refusal.isEmpty() || message.finishReason == u"content_filter"_s)
        throw AIProviderError::refused(contentRefusedText());
    if (message.content.isEmpty())
        throw AIProviderError::invalidResponse(u"contenu vide"_s);
    return message.content;
}

AIProviderError LocalModelProvider::translatedError(const AIProviderError &error)
{
    // Only HTTP failures are reworded; every other kind passes through unchanged.
    if (error.kind() != AIProviderError::Kind::http)
        return error;
    if (saysContextTooLong(error.text()))
        return AIProviderError::refused(contextTooLongText());
    if (saysContentRefused(error.text()))
        return AIProviderError::refused(contentRefusedText());
    // For example status 500 with the text "boom" becomes "le serveur local a répondu 500 : boom".
    return AIProviderError::invalidResponse(u"le serveur local a répondu "_s + QString::number(error.status())
                                            + u" : "_s + error.text());
}

QCoro::Task<LocalModelStatus> LocalModelProvider::fetchStatus(QNetworkAccessManager *network, QUrl baseURL,
                                                              QString model, std::chrono::milliseconds timeout)
{
    using State = LocalModelStatus::State;
    // Computed before the eligibility check so that every status names the address the user typed.
    const QString address = shownAddress(baseURL);
    // A non-loopback address returns without any request being sent to it.
    if (!isLoopback(baseURL))
        co_return LocalModelStatus(State::deviceNotEligible, model, address);

    HttpRequest request;
    request.url = endpointURL(baseURL, u"/models"_s);
    request.timeout = timeout;
    request.maxReplyBytes = kMaxModelListBytes;
    // The transfer time-out counts silence only; a server trickling bytes is stopped by this overall deadline.
    const HttpCancellation deadline;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [deadline] { deadline.cancel(); });
    timer->start(timeout);

    HttpClient client(*network);
    std::optional<HttpResponse> response;
    // Stays unknown unless the caught error is a transport error, which means no server.
    State failure = State::unknown;
    try {
        response = co_await client.send(std::move(request), deadline);
    } catch (const NetworkError &e) {
        // Nothing listening, or the connection dropped: no server. A stall, a cut-off or an oversized list: unknown.
        failure = e.kind() == NetworkError::Kind::transport ? State::notEnabled : State::unknown;
    }
    // Stops the timer once the send has ended, so the overall deadline cannot fire after the
    // answer has arrived.
    timer.reset();
    if (!response)
        co_return LocalModelStatus(failure, model, address);
    const QJsonDocument document = QJsonDocument::fromJson(response->body);
    // A body that does not parse gives an empty object; fromModelList then finds no "data" array
    // and returns unknown, as it does for any status outside 200-299.
    co_return LocalModelStatus::fromModelList(response->status, document.object(), model, address);
}

QCoro::Task<QString> LocalModelProvider::generateText(AITextRequest request)
{
    if (!isLoopback(m_baseURL)) {
        // Refused with the same text the status screen shows, before any body is built.
        throw AIProviderError::refused(
            LocalModelStatus(LocalModelStatus::State::deviceNotEligible, m_model, shownAddress(m_baseURL)).message());
    }
    QByteArray body = chatBody(request);
    request = AITextRequest(); // the body holds what is sent; images are not kept across the waits
    // Read on every call with the default statusTimeout; a missing server or model stops here as a
    // refusal carrying the status text.
    const LocalModelStatus status = co_await fetchStatus(m_network, m_baseURL, m_model);
    if (!status.isAvailable())
        throw AIProviderError::refused(status.message());

    // Streamed, so the time-out counts the server's silence, not the time a slow model takes to write it all.
    QByteArray reply;
    std::optional<AIProviderError> failure;
    try {
        // No headers: the local server is sent no key.
        reply = co_await postForBody(m_network, endpointURL(m_baseURL, u"/chat/completions"_s), {}, std::move(body),
                                     m_textTimeout);
    } catch (const AIProviderError &e) {
        failure = translatedError(e);
    }
    if (failure)
        throw *failure;
    try {
        // Errors from readChatReply are refused or invalidResponse, never http, so translatedError
        // passes them through unchanged.
        co_return readChatReply(reply);
    } catch (const AIProviderError &e) {
        failure = translatedError(e);
    }
    throw *failure;
}

// Both parameters are ignored.
QCoro::Task<AIGeneratedImage> LocalModelProvider::generateImage(QString, QString)
{
    throw AIProviderError::unsupported(AICapability::image, kind());
    co_return {}; // makes this a coroutine, so the error reaches the caller at co_await
}

} // namespace vesko
