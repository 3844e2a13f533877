#pragma once
// Whether a medium is an image or a video, with its raw text.
#include <QString>
#include <optional>

namespace vesko {

enum class MediaKind { image, video };

QString rawValue(MediaKind kind);
std::optional<MediaKind> mediaKindFromRaw(const QString &raw);

} // namespace vesko
