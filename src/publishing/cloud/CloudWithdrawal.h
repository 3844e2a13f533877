#pragma once
// Taking a post back from the backend: DELETE "cloud-sync/posts" with its cloud id, and what the answer means.
#include <QCoroTask>
#include <QString>

#include <chrono>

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

// How long a withdrawal, or the removal of an unlinked account's connection, waits without a word from the backend.
// Such a request is small and the backend answers it from its database at once: on any network that works, even a
// poor mobile one, the answer comes within a few seconds. One that has not come by then is taken as lost (the
// backend's machine off, the packets dropped): its outcome is unknown, as with any lost answer, so the withdrawal is
// asked again and the removal stays owed. Qt's own two minutes would keep what waits for them (the runs that follow,
// a quit) waiting for nothing.
inline constexpr std::chrono::seconds kTakeBackAnswerBound{10};

// Never throws; gives up at kTakeBackAnswerBound (failed).
QCoro::Task<CloudWithdrawal> withdrawCloudPost(SupabaseClient &client, QString cloudID,
                                               CloudWithdrawalIntent intent = CloudWithdrawalIntent::handOver);

} // namespace vesko
