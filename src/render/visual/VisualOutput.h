#pragma once
// The still renderer's front door: a template with its texts, in a brand's style and a format, as an image or as
// JPEG or PNG bytes. Synchronous, no shared state: callable from any thread, several renders at once.
#include "render/visual/VisualContent.h"
#include "render/visual/VisualFormat.h"
#include "render/visual/VisualStyle.h"
#include "render/visual/VisualTemplate.h"

#include <QByteArray>
#include <QImage>

namespace vesko {

struct VisualCanvas;

// The canvas drawn into a new bitmap of its size. Throws BrandVisualRendererError (contextCreationFailed) when
// the bitmap cannot be allocated.
QImage renderCanvasImage(const VisualCanvas &canvas, VisualTemplate visualTemplate, const VisualContent &content);

// A JPEG (quality 0.92) or a PNG of the visual at the format's pixel size. Throws BrandVisualRendererError:
// contextCreationFailed when the bitmap cannot be made, encodingFailed when the encoder fails.
QByteArray renderVisualJPEG(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                            VisualFormat format);
QByteArray renderVisualPNG(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                           VisualFormat format);

} // namespace vesko
