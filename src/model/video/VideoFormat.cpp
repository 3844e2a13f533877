/*
 * Maps each video format to and from its stored raw text through one shared table, and gives each
 * format's frame size in pixels.
 */
#include "model/video/VideoFormat.h"

#include "model/RawEnum.h"

namespace vesko {

namespace {
const std::pair<VideoFormat, const char16_t *> kFormats[] = {
    {VideoFormat::vertical, u"vertical"},
    {VideoFormat::square, u"square"},
    {VideoFormat::landscape, u"landscape"},
};
} // namespace

QList<VideoFormat> allVideoFormats()
{
    return {VideoFormat::vertical, VideoFormat::square, VideoFormat::landscape};
}
QString rawValue(VideoFormat format)
{
    return enumToRaw(kFormats, format);
}
std::optional<VideoFormat> videoFormatFromRaw(QStringView raw)
{
    return enumFromRaw(kFormats, raw);
}

QSizeF pixelSize(VideoFormat format)
{
    switch (format) {
    case VideoFormat::square:
        return {1080, 1080};
    case VideoFormat::landscape:
        return {1920, 1080};
    case VideoFormat::vertical:
        break;
    }
    // Vertical and any value outside the enum reach this line, since the switch has no default.
    return {1080, 1920};
}

} // namespace vesko
