/*
 * Joins a service's base address with a path and an encoded query, and cuts an address down to the
 * parts that may be shown.
 */
#include "backend/http/HttpUrl.h"

namespace vesko {

QUrl joinedUrl(const QUrl &base, const QString &path, const QueryItems &query)
{
    QUrl result = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString start = result.path();
    // Slashes are trimmed on both sides so exactly one joins them: "/api/" and "/v1" give
    // "/api/v1".
    while (start.endsWith(u'/'))
        start.chop(1);
    QString rest = path;
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    result.setPath(start + u'/' + rest);
    if (!query.isEmpty()) {
        QByteArray encoded;
        // QMap iterates in key order, so the same items always give the same query text.
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Keys and values are encoded one by one, so an "&" or "=" inside a value cannot split
            // the query.
            encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return result;
}

QString displayableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace vesko
