/*
 * Looks up request headers by name without regard to case, returning the first match, and parses
 * the body as JSON on demand. findHeader returns a pointer into `headers`, which is only used
 * before the call returns.
 */
#include "support/FakeRequest.h"

namespace vesko {

namespace {
const QPair<QByteArray, QByteArray> *findHeader(const QList<QPair<QByteArray, QByteArray>> &headers,
                                                QByteArrayView name)
{
    for (const auto &header : headers) {
        // When several headers share a name, the earliest in the list wins.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return &header;
    }
    return nullptr;
}
} // namespace

QByteArray FakeRequest::header(QByteArrayView name) const
{
    const auto *found = findHeader(headers, name);
    return found ? found->second : QByteArray();
}

bool FakeRequest::hasHeader(QByteArrayView name) const
{
    return findHeader(headers, name) != nullptr;
}

QJsonDocument FakeRequest::json() const
{
    return QJsonDocument::fromJson(body);
}

} // namespace vesko
