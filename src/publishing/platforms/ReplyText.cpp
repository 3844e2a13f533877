#include "publishing/platforms/ReplyText.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace vesko {

QString replyExcerpt(const QByteArray &body, int status)
{
    if (body.isEmpty())
        return u"HTTP %1"_s.arg(status);
    // Stateless: a character cut by the 300-byte limit is not kept for later but read as a replacement.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(body.first(qMin<qsizetype>(body.size(), 300)));
}

QString withStatus(const QString &detail, int status)
{
    return u"%1 (HTTP %2)"_s.arg(detail).arg(status);
}

} // namespace vesko
