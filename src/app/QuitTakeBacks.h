#pragma once
// Quitting while a post the user took back may still be on the backend: its withdrawal is given a short, bounded
// moment to leave, and what the backend may still publish is said before the application closes.
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vesko {

class CloudPublishingService;
class ModelContext;

// Sends the withdrawals still owed for the posts taken back and waits for them, at most `bound`, while the event
// loop runs. Answers the titles of the posts whose withdrawal the backend has not confirmed. `cloud` and `store`
// must outlive the task.
QCoro::Task<QStringList> takeBacksBeforeQuit(CloudPublishingService &cloud, ModelContext &store,
                                             std::chrono::milliseconds bound);

// What the user is told before the application closes with such posts; empty for none.
QString takeBacksUnconfirmedText(const QStringList &titles);

} // namespace vesko
