/*
 * Compares the range the card shows with a new newest-first list. The comparison counts head
 * messages with an id above the shown newest and tail messages with an id below the shown oldest.
 * The plan is kept only if exactly the shown range remains in between.
 */
#include "ui/settings/TelegramHistoryMerge.h"

namespace vesko {

TelegramShownRange TelegramHistoryMerge::rangeOf(const QList<TelegramMessage> &newestFirst)
{
    if (newestFirst.isEmpty())
        return {};
    return {newestFirst.constFirst().id, newestFirst.constLast().id, newestFirst.size()};
}

TelegramHistoryPlan TelegramHistoryMerge::plan(const TelegramShownRange &shown,
                                               const QList<TelegramMessage> &newestFirst)
{
    // When nothing is shown, or the new list is empty, there is nothing to extend, so the card
    // rebuilds.
    if (shown.count == 0 || newestFirst.isEmpty())
        return {true, 0, 0};
    TelegramHistoryPlan out;
    while (out.newer < newestFirst.size() && newestFirst[out.newer].id > shown.newest)
        ++out.newer;
    while (out.older < newestFirst.size() - out.newer
           && newestFirst[newestFirst.size() - 1 - out.older].id < shown.oldest)
        ++out.older;
    const qsizetype middle = newestFirst.size() - out.newer - out.older;
    // Example: the card shows ids 10 down to 6, a count of 5. The list is 12, 11, 10…6, 5, which
    // gives newer 2 and older 1. The middle holds 5 messages from 10 to 6, so the plan stands.
    if (middle != shown.count || newestFirst[out.newer].id != shown.newest
        || newestFirst[out.newer + middle - 1].id != shown.oldest)
        return {true, 0, 0};
    return out;
}

} // namespace vesko
