#include "model/social/PublishableMedia.h"

using namespace Qt::StringLiterals;

namespace vesko {

QString PublishableMedia::toString() const
{
    return u"%1 %2, %3 bytes"_s.arg(mimeType, rawValue(kind)).arg(data.size());
}

} // namespace vesko
