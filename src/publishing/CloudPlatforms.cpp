/*
 * Builds the cloud platform set once, on first call, and returns a reference to that same static
 * set on every later call.
 */
#include "publishing/CloudPlatforms.h"

namespace vesko {

const QSet<SocialPlatform> &cloudPlatforms()
{
    static const QSet<SocialPlatform> platforms{SocialPlatform::facebook, SocialPlatform::instagram,
                                                SocialPlatform::linkedin, SocialPlatform::x, SocialPlatform::tiktok};
    return platforms;
}

} // namespace vesko
