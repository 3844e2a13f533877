#pragma once
// Writes a bitmap as JPEG or PNG bytes. Safe from any thread; the bytes belong to the caller.
#include <QByteArray>
#include <QImage>

namespace vesko {

enum class ImageFileType { jpeg, png };

// Encodes `image` as one image of `type`. `quality` (0 to 1) is the lossy compression quality and is used only when
// `lossless` is false; a lossless encode sets no option. Throws BrandVisualRendererError (encodingFailed) when
// the image is null or the encoder cannot finish.
QByteArray encodeImage(const QImage &image, ImageFileType type, double quality, bool lossless);

} // namespace vesko
