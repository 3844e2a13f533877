#pragma once
// A project's main logo (its brand kit's `logoData`) as a 256 × 256 image that covers the square, centred. Cached
// for the process per project, so views may call it on every paint: a repeat call is one lookup and, while the
// stored bytes are unchanged, a comparison of one pointer. Main thread only. Nothing for a project without kit or logo,
// or with bytes that do not decode (nothing is cached then, so the next call tries again).
#include <QImage>

#include <optional>

namespace vesko {

class Project;

std::optional<QImage> projectLogoImage(const Project &project);

} // namespace vesko
