#pragma once
// Quitting while a post the user took back may still be on the backend, or while the backend may still hold an
// account the user unlinked: the withdrawals and removals are given a short, bounded moment to leave, and what the
// backend may still publish, or publish with, is said before the application closes, with what a sign-out under way
// could not take back.
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vesko {

class CloudPublishingService;
class ModelContext;

// What the backend has not confirmed when the application closes.
struct QuitUnconfirmed {
    // The titles of the posts whose withdrawal it has not confirmed.
    QStringList posts;
    // The accounts whose removal it has not confirmed, named as the user knows them (« LinkedIn « Léa » »).
    QStringList accounts;
    // How many posts a sign-out could not take back, and their titles (fewer when unknown): nobody signed in can ask
    // the backend again before their user signs in.
    int signedOutCount = 0;
    QStringList signedOut;
    // The copies on the backend behind `posts` and `signedOut`, in the same order (fewer when unknown): a post named
    // in both is told apart by its copy, never by its title.
    QStringList postIDs;
    QStringList signedOutIDs;

    bool isEmpty() const { return posts.isEmpty() && accounts.isEmpty() && signedOutCount <= 0; }
};

// What the backend has not confirmed now, without waiting: the posts taken back, the accounts unlinked, and the posts
// a sign-out left that it may still publish.
QuitUnconfirmed unconfirmedNow(CloudPublishingService &cloud, ModelContext &store);

// Sends the connection removals and the withdrawals still owed for the accounts unlinked and the posts taken back,
// and waits for them, at most `bound`, while the event loop runs. Answers what the backend has not confirmed.
// `cloud` and `store` must outlive the task.
QCoro::Task<QuitUnconfirmed> takeBacksBeforeQuit(CloudPublishingService &cloud, ModelContext &store,
                                                 std::chrono::milliseconds bound);

// What the user is told before the application closes with such posts or accounts; empty for none.
QString takeBacksUnconfirmedText(const QuitUnconfirmed &unconfirmed);

} // namespace vesko
