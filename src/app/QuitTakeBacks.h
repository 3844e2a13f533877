#pragma once
// Quitting while a post the user took back may still be on the backend, or while the backend may still hold an
// account the user unlinked: the withdrawals and removals are given a short, bounded moment to leave, and what the
// backend may still publish, or publish with, is said before the application closes.
#include <QString>
#include <QStringList>

#include <chrono>

namespace vesko {

class CloudPublishingService;
class ModelContext;

// Sends the connection removals and the withdrawals still owed for the accounts unlinked and the posts taken back,
// and waits for them, at most `bound`, running the event loop. Answers what the backend has not confirmed: the
// titles of the posts, then a line for each account; empty when it confirmed everything.
QStringList takeBacksBeforeQuit(CloudPublishingService &cloud, ModelContext &store, std::chrono::milliseconds bound);

// What the user is told before the application closes with such posts or accounts (those `takeBacksBeforeQuit`
// answered); empty for none.
QString takeBacksUnconfirmedText(const QStringList &titles);

} // namespace vesko
