#pragma once
// Taking a post back from the backend: DELETE "cloud-sync/posts" with its cloud id, and what the answer means.
#include <QCoroTask>
#include <QString>

namespace vesko {

class SupabaseClient;

// Why the post is withdrawn.
enum class CloudWithdrawalIntent {
    takeBack, // the user took it back: the backend takes back whatever has not left it and keeps only what went out
    handOver, // this computer is to publish it: the backend keeps it whole, to finish it, once it began it
};

enum class CloudWithdrawal {
    withdrawn, // the backend no longer holds the post (2xx, or 404: it never had it)
    kept,      // the backend started the post and keeps it (409): it publishes the rest, this computer must not
    failed,    // no answer, or another error: the backend may still hold the post
};

// Never throws.
QCoro::Task<CloudWithdrawal> withdrawCloudPost(SupabaseClient &client, QString cloudID,
                                               CloudWithdrawalIntent intent = CloudWithdrawalIntent::handOver);

} // namespace vesko
