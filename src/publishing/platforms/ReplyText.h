#pragma once
// The readable text of a refused reply, for the LinkedIn and X clients: what the error says when it says it as
// JSON, else the start of the body.
#include <QByteArray>
#include <QString>

namespace vesko {

// The first 300 bytes of `body` as UTF-8, a character cut at the end or an invalid sequence becoming U+FFFD;
// "HTTP <status>" for an empty body.
QString replyExcerpt(const QByteArray &body, int status);

// "<detail> (HTTP <status>)".
QString withStatus(const QString &detail, int status);

} // namespace vesko
