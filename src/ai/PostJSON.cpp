/*
 * Posts a JSON body through HttpClient and puts every outcome in the AI layer's terms. A 2xx body
 * is returned as it is; a failure without an HTTP answer becomes an AITransportError naming the
 * host; any other status becomes AIProviderError::http, carrying the provider's message or the
 * first 400 bytes of the body. Before that text is thrown, every secret found in the request's key
 * headers or its "key" query item is replaced by a mask. postJSON adds a check that the body is a
 * JSON object, and its QJsonObject overload serialises the object compactly and delegates.
 */
#include "ai/PostJSON.h"

#include "ai/AIProviderError.h"
#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <algorithm>

#include <unicode/ustring.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Only applies when no provider message is found; the cut may split a character, which
// decodeUtf8Replacing turns into a single replacement character.
constexpr qsizetype kErrorBodyPrefixBytes = 400;
const QString kMasked = u"[clé masquée]"_s;

// The secret values a request carries, longest first so a key containing another is masked whole.
QStringList secretsOf(const QUrl &url, const HttpHeaders &headers)
{
    QStringList secrets;
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower();
        // Header names are compared lower-cased, so X-Api-Key and x-api-key are treated the same.
        if (lower == "x-api-key" || lower == "x-goog-api-key") {
            secrets.append(QString::fromUtf8(value));
        } else if (lower == "authorization") {
            secrets.append(QString::fromUtf8(value));
            // For "Bearer abc" both "Bearer abc" and "abc" are kept, so the key is masked whether
            // the server echoes the whole header or only the token.
            const qsizetype space = value.indexOf(' ');
            if (space >= 0)
                secrets.append(QString::fromUtf8(value.mid(space + 1)).trimmed());
        }
    }
    const QUrlQuery query(url);
    // Query values are fully decoded and the name "key" is matched in any case, so a
    // percent-encoded key is masked in its plain form.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name.compare(u"key"_s, Qt::CaseInsensitive) == 0)
            secrets.append(value);
    }
    // Empty values are dropped so they are never used as a search pattern.
    secrets.removeAll(QString());
    // With "Bearer abc" ahead of "abc", an echoed header becomes one mask rather than "Bearer "
    // followed by a mask.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

QString masked(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        text.replace(secret, kMasked);
    return text;
}

AITransportError transportError(QNetworkReply::NetworkError code, const QUrl &url)
{
    using K = AITransportError::Kind;
    const QString host = url.host();
    switch (code) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        // Nothing here aborts a reply, so a cancelled transfer is the transfer time-out.
        return AITransportError(K::timedOut, host);
    case QNetworkReply::ConnectionRefusedError:
        return AITransportError(K::cannotConnect, host, u"connexion refusée"_s);
    case QNetworkReply::RemoteHostClosedError:
        return AITransportError(K::cannotConnect, host, u"connexion fermée par le serveur"_s);
    case QNetworkReply::HostNotFoundError:
        return AITransportError(K::cannotConnect, host, u"hôte introuvable"_s);
    case QNetworkReply::SslHandshakeFailedError:
        return AITransportError(K::cannotConnect, host, u"échec de la connexion sécurisée"_s);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return AITransportError(K::cannotConnect, host, u"réseau indisponible"_s);
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return AITransportError(K::insecureRedirect, host);
    default:
        // Any code not listed above keeps its number in the text.
        return AITransportError(K::other, host, u"code "_s + QString::number(int(code)));
    }
}

// UTF-8 to text with one U+FFFD for each maximal ill-formed subsequence, as the Unicode standard recommends: a
// character cut at the end gives one replacement character, not one per byte as QString::fromUtf8 would.
QString decodeUtf8Replacing(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // One UTF-16 unit per input byte is always enough, since each ill-formed sequence gives one
    // replacement character and a four-byte character gives two units.
    QString out(bytes.size(), Qt::Uninitialized);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &length, bytes.constData(),
                         int32_t(bytes.size()), 0xFFFD, nullptr, &status);
    // If ICU reports a failure, the text falls back to Qt's own decoding.
    if (U_FAILURE(status))
        return QString::fromUtf8(bytes);
    // Keeps only the units ICU actually wrote.
    out.truncate(length);
    return out;
}

// The request core's failure in the AI layer's terms: every failure without an HTTP answer is a transport error
// naming the host, so the French texts stay those of the AI layer.
AITransportError transportError(const NetworkError &error, const QUrl &url)
{
    using K = AITransportError::Kind;
    switch (error.kind()) {
    case NetworkError::Kind::timeout:
        return AITransportError(K::timedOut, url.host());
    case NetworkError::Kind::cancelled:
        return AITransportError(K::cancelled, url.host());
    case NetworkError::Kind::tooLarge:
        return AITransportError(K::other, url.host(), u"réponse trop volumineuse"_s);
    case NetworkError::Kind::invalidRequest:
        return AITransportError(K::other, url.host(), error.detail());
    case NetworkError::Kind::transport:
        break;
    }
    // Transport failures go through the QNetworkReply mapping above; ConnectionRefusedError, for
    // example, becomes cannotConnect with "connexion refusée".
    return transportError(error.code(), url);
}

} // namespace

// Looks for error.message, then error.type, then a top-level message; an "error" object that has
// neither returns nothing without checking the top level, so {"error":{"type":"x"}} gives "x".
std::optional<QString> providerErrorMessage(const std::optional<QJsonObject> &object)
{
    if (!object)
        return std::nullopt;
    const QJsonValue error = object->value(u"error"_s);
    if (error.isObject()) {
        const QJsonObject e = error.toObject();
        if (e.value(u"message"_s).isString())
            return e.value(u"message"_s).toString();
        if (e.value(u"type"_s).isString())
            return e.value(u"type"_s).toString();
        return std::nullopt;
    }
    const QJsonValue message = object->value(u"message"_s);
    if (message.isString())
        return message.toString();
    return std::nullopt;
}

QCoro::Task<QJsonObject> postJSON(QNetworkAccessManager *network, QUrl url, HttpHeaders headers, QJsonObject body,
                                  std::chrono::milliseconds timeout)
{
    return postJSON(network, std::move(url), std::move(headers), QJsonDocument(body).toJson(QJsonDocument::Compact),
                    timeout);
}

QCoro::Task<QByteArray> postForBody(QNetworkAccessManager *network, QUrl url, HttpHeaders headers, QByteArray payload,
                                    std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = "POST"_ba;
    request.url = url;
    request.timeout = timeout;
    request.headers = headers;
    // Content-Type is placed first, ahead of the caller's headers.
    request.headers.prepend({"Content-Type"_ba, "application/json"_ba});
    request.body = std::move(payload);

    // A client for this one request, living as long as the task waits for it.
    HttpClient http(*network);
    HttpResponse response;
    std::optional<NetworkError> failure;
    try {
        response = co_await http.send(std::move(request));
    } catch (const NetworkError &error) {
        failure = error;
    }
    // The NetworkError is mapped outside the catch block, and the mapping names the URL's host.
    if (failure)
        throw transportError(*failure, url);
    // A 2xx body is returned without being parsed; checking it is left to the caller.
    if (response.status >= 200 && response.status <= 299)
        co_return std::move(response.body);

    const QByteArray &raw = response.body;
    std::optional<QJsonObject> object;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &parseError);
    // An error body that is not a JSON object falls back to its raw text below.
    if (parseError.error == QJsonParseError::NoError && document.isObject())
        object = document.object();
    std::optional<QString> message = providerErrorMessage(object);
    if (!message)
        message = decodeUtf8Replacing(raw.left(kErrorBodyPrefixBytes));
    // Masking uses the caller's own URL and headers, and applies whether the text came from the
    // JSON message or from the raw body.
    throw AIProviderError::http(response.status, masked(*message, secretsOf(url, headers)));
}

QCoro::Task<QJsonObject> postJSON(QNetworkAccessManager *network, QUrl url, HttpHeaders headers, QByteArray payload,
                                  std::chrono::milliseconds timeout)
{
    const QByteArray raw = co_await postForBody(network, std::move(url), std::move(headers), std::move(payload),
                                                timeout);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &parseError);
    // A 2xx body that is not a JSON object, whether an array, plain text or nothing at all, is
    // reported as an invalid response.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw AIProviderError::invalidResponse(u"corps non JSON"_s);
    co_return document.object();
}

} // namespace vesko
