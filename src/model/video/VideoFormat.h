#pragma once
// The output format of a video: its raw text (as video records store it) and its frame size in pixels.
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace vesko {

enum class VideoFormat { vertical, square, landscape };

// vertical, square, landscape, in this order.
QList<VideoFormat> allVideoFormats();
QString rawValue(VideoFormat format);
// Exact match, letter case included; nothing for any other text.
std::optional<VideoFormat> videoFormatFromRaw(QStringView raw);
// 1080 × 1920, 1080 × 1080 or 1920 × 1080.
QSizeF pixelSize(VideoFormat format);

} // namespace vesko
