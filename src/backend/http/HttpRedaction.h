#pragma once
// Keeps secrets out of texts that describe a request: error messages, logs, answers that echo what they were sent.
#include "backend/http/HttpRequest.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vesko {

// What a secret is replaced with.
inline const QString maskedSecret = QStringLiteral("[clé masquée]");

// The secret values a request carries, longest first so a secret containing another is masked whole: the values
// of key-carrying headers (Authorization and the token after its scheme, x-api-key, x-goog-api-key, apikey,
// Cookie), of token-like query items ("key", "access_token", "signature", …) and those it declares itself
// (HttpRequest::secrets, as written and percent-encoded).
QStringList requestSecrets(const QUrl &url, const HttpHeaders &headers, const QStringList &declared = {});

// `text` with every secret of the request masked, the request's address shown without its query, and any
// remaining copy of its query string replaced by "…".
QString redacted(QString text, const QUrl &url, const HttpHeaders &headers, const QStringList &declared = {});
// The same for a request: its secrets are those it carries and those it declares.
QString redacted(QString text, const HttpRequest &request);
// The request's address as a log line or an error may show it: no query, no user info, no declared secret.
QString displayableAddress(const HttpRequest &request);

} // namespace vesko
