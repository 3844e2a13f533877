/*
 * Converts MediaKind to its raw text and back through one table, which the RawEnum helpers read in
 * both directions.
 */
#include "model/MediaKind.h"

#include "model/RawEnum.h"

namespace vesko {

namespace {
const std::pair<MediaKind, const char16_t *> kKinds[] = {{MediaKind::image, u"image"}, {MediaKind::video, u"video"}};
}

QString rawValue(MediaKind kind)
{
    return enumToRaw(kKinds, kind);
}
std::optional<MediaKind> mediaKindFromRaw(const QString &raw)
{
    return enumFromRaw(kKinds, raw);
}

} // namespace vesko
