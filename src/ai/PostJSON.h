#pragma once
// The one HTTP operation of the network AI providers: POST a JSON object, get a JSON object back.
//
// - Content-Type is application/json, then the given headers are set in order; the body is compact JSON.
// - Sent through the request core (HttpClient): the time-out applies to silence on the connection, redirects are
//   followed only to the same scheme, host and port (a key never travels to another host), header values with
//   control characters are refused before sending, and a reply above 16 MiB is cut off.
// - 2xx with a JSON object: the object. 2xx otherwise: AIProviderError::invalidResponse("corps non JSON").
//   Other statuses: AIProviderError::http with providerErrorMessage() of the body, else its first 400 bytes as
//   UTF-8 (invalid or cut sequences become U+FFFD). No HTTP answer at all, a reply too large, a refused header, or
//   the manager destroyed while the request runs: AITransportError.
// - Values of key-carrying headers (x-api-key, x-goog-api-key, Authorization) and the URL's "key" query item are
//   masked in any message that would repeat them.
#include "backend/http/HttpRequest.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

// `network` must outlive the task. Throws AIProviderError or AITransportError.
QCoro::Task<QJsonObject> postJSON(QNetworkAccessManager *network, QUrl url, HttpHeaders headers, QJsonObject body,
                                  std::chrono::milliseconds timeout);
// The same with a body already serialised as JSON (JSONBodyWriter), so large image data is not copied again.
QCoro::Task<QJsonObject> postJSON(QNetworkAccessManager *network, QUrl url, HttpHeaders headers, QByteArray body,
                                  std::chrono::milliseconds timeout);

// The same request, for answers that are not one JSON object (a server-sent event stream): the body of a 2xx
// answer as received. Other statuses and transport failures throw exactly as postJSON does.
QCoro::Task<QByteArray> postForBody(QNetworkAccessManager *network, QUrl url, HttpHeaders headers, QByteArray body,
                                    std::chrono::milliseconds timeout);

// The human-readable error of a provider's error body: error.message, else error.type when `error` is an object;
// otherwise the top-level message. Nothing when none of them is a text.
std::optional<QString> providerErrorMessage(const std::optional<QJsonObject> &object);

} // namespace vesko
