/*
 * Appends request headers in sending order, and finds a response header by name without case, the
 * first match winning.
 */
#include "backend/http/HttpRequest.h"

namespace vesko {

HttpRequest &HttpRequest::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace vesko
