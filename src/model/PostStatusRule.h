#pragma once
// Derives a post's status and last error from its enabled variants once publishing has written their states.
namespace vesko {

class Post;

// No enabled variant: nothing changes. Some enabled variant still pending or publishing: the status becomes
// publishing when one is publishing, else stays. Otherwise published, failed or partial, and lastError lists
// "<Platform> : <message>" for each failed enabled variant (absent when none failed).
void recomputePostStatus(Post &post);

} // namespace vesko
