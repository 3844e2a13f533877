/*
 * Builds the list of secret strings a request carries and masks them in any text that describes
 * it. requestSecrets gathers the declared secrets, the values of credential headers and the values
 * of token-like query items, adds a percent-encoded copy where a secret may sit inside an address,
 * drops empty strings and duplicates, and sorts the result longest first. redacted first swaps the
 * full address for its displayable form, then replaces any leftover query string with "…", and
 * only then masks each secret.
 */
#include "backend/http/HttpRedaction.h"

#include "backend/http/HttpUrl.h"

#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool isSecretHeader(const QByteArray &name)
{
    // Header names are compared in lower case, so "Authorization" and "AUTHORIZATION" both count.
    const QByteArray lower = name.toLower();
    return lower == "authorization" || lower == "proxy-authorization" || lower == "x-api-key"
           || lower == "x-goog-api-key" || lower == "apikey" || lower == "cookie";
}

bool isTokenLikeQueryItem(const QString &name)
{
    // Matched as substrings of the lower-cased name, so "access_token" counts through "token" and
    // "signature" through "sig".
    static const QStringList parts{u"key"_s,  u"token"_s, u"secret"_s,     u"sig"_s,
                                   u"pass"_s, u"code"_s,  u"credential"_s, u"auth"_s};
    const QString lower = name.toLower();
    return std::any_of(parts.cbegin(), parts.cend(), [&](const QString &part) { return lower.contains(part); });
}

} // namespace

QStringList requestSecrets(const QUrl &url, const HttpHeaders &headers, const QStringList &declared)
{
    QStringList secrets;
    for (const QString &secret : declared) {
        secrets.append(secret);
        // A secret placed in an address shows there percent-encoded, so that form is masked too.
        secrets.append(QString::fromUtf8(QUrl::toPercentEncoding(secret)));
    }
    for (const auto &[name, value] : headers) {
        if (!isSecretHeader(name))
            continue;
        secrets.append(QString::fromUtf8(value));
        // For "Bearer abc123" the space is at 6, so "abc123" is added as well and a token quoted
        // without its scheme is still masked.
        const qsizetype space = value.indexOf(' ');
        if (space >= 0)
            secrets.append(QString::fromUtf8(value.mid(space + 1)).trimmed());
    }
    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Very short values are no credential, and masking them would garble the text.
        if (isTokenLikeQueryItem(name) && value.size() >= 4) {
            secrets.append(value);
            secrets.append(QString::fromUtf8(QUrl::toPercentEncoding(value)));
        }
    }
    // Empty strings, such as a header sent with no value, are not searched for.
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    // Longest first: with "abcd" and "abcdef" both listed, masking "abcd" first would leave "ef"
    // showing after the mask.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

QString redacted(QString text, const QUrl &url, const HttpHeaders &headers, const QStringList &declared)
{
    const QString safe = displayableUrl(url);
    // Both the encoded and the readable spelling are replaced, since the text may quote either.
    text.replace(url.toString(QUrl::FullyEncoded), safe).replace(url.toString(QUrl::PrettyDecoded), safe);
    // Skipped when the address has no query, so an empty string is never searched for.
    if (!url.query().isEmpty())
        text.replace(url.query(QUrl::FullyEncoded), u"…"_s).replace(url.query(QUrl::PrettyDecoded), u"…"_s);
    // Runs after the address swap, so secrets still in the path or elsewhere in the text get
    // masked.
    for (const QString &secret : requestSecrets(url, headers, declared))
        text.replace(secret, maskedSecret);
    return text;
}

QString redacted(QString text, const HttpRequest &request)
{
    return redacted(std::move(text), request.url, request.headers, request.secrets);
}

QString displayableAddress(const HttpRequest &request)
{
    // displayableUrl drops the query and user info; redaction then masks declared secrets left in
    // the path.
    return redacted(displayableUrl(request.url), request);
}

} // namespace vesko
