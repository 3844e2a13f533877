#pragma once
// The platforms the cloud publishes: all five platforms that posts carry. The scheduler leaves a mirrored post to
// the cloud for these; the cloud sync run reads the same set.
#include "model/SocialPlatform.h"

#include <QSet>

namespace vesko {

const QSet<SocialPlatform> &cloudPlatforms();

} // namespace vesko
