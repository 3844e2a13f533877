#pragma once
// Building request addresses from a service's base URL, and the form of an address that is safe to show.
#include <QMap>
#include <QString>
#include <QUrl>

namespace vesko {

// Query names to values; kept sorted by name so the same query always gives the same URL.
using QueryItems = QMap<QString, QString>;

// `base` with `path` appended after exactly one "/" ("https://x.co/api/" + "v1/items") and the query
// percent-encoded, without "?" when it is empty. Any query or fragment of `base` is replaced.
QUrl joinedUrl(const QUrl &base, const QString &path, const QueryItems &query = {});

// The address without query, fragment or user information: what error texts may repeat.
QString displayableUrl(const QUrl &url);

} // namespace vesko
