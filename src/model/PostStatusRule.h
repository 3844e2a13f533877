#pragma once
// Derives a post's status and last error from its enabled variants once publishing has written their states, and
// the one rule every schedule and publish action follows: a post without any enabled network is neither.
#include <QString>

namespace vesko {

class Post;

// No enabled variant: nothing changes. Some enabled variant still pending or publishing: the status becomes
// publishing when one is publishing, else stays. Otherwise published, failed or partial, and lastError lists
// "<Platform> : <message>" for each failed enabled variant (absent when none failed).
void recomputePostStatus(Post &post);

// True when at least one of the post's variants is switched on. Every action that schedules or publishes a post
// is refused otherwise, with noEnabledNetworkHint() beside it.
bool hasEnabledNetwork(const Post &post);
QString noEnabledNetworkHint();

} // namespace vesko
