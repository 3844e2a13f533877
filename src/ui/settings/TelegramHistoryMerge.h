#pragma once
// How the history card follows the service's message list (newest first, ordered by id) without rebuilding what it
// already shows: the refresh adds newer messages at the head, an older page adds messages at the tail. The plan
// looks only at the ends of the list and at what changed, so its cost does not grow with the history's length.
#include "publishing/cloud/TelegramRecords.h"

#include <QList>

namespace vesko {

// What the card shows: the ids of its newest and oldest bubbles and how many there are.
struct TelegramShownRange {
    qint64 newest = 0;
    qint64 oldest = 0;
    qsizetype count = 0;
};

struct TelegramHistoryPlan {
    bool rebuild = false; // the list is not the shown one plus messages at its ends: build it anew
    qsizetype newer = 0;  // messages at the head of the list to add below the newest bubble
    qsizetype older = 0;  // messages at the tail of the list to add above the oldest bubble
    friend bool operator==(const TelegramHistoryPlan &, const TelegramHistoryPlan &) = default;
};

namespace TelegramHistoryMerge {
TelegramShownRange rangeOf(const QList<TelegramMessage> &newestFirst);
TelegramHistoryPlan plan(const TelegramShownRange &shown, const QList<TelegramMessage> &newestFirst);
} // namespace TelegramHistoryMerge

} // namespace vesko
