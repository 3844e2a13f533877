#pragma once
// What the X and LinkedIn clients share when they look, once, for a post whose creation got no clear answer: the
// window of time a found post must fall in, and how a listed text is compared with the text that was sent.
#include <QDateTime>
#include <QString>

namespace vesko::recentpost {

// How long before the creation request a listed post may be dated and still be taken for it (clocks differ).
constexpr qint64 clockSlackSeconds = 300;

// True when a post listed by the network, created at `created`, is the one sent at `sentAt` with `sentText`:
// the same text once trimmed, and created no earlier than the request (less the clocks' slack).
bool matches(const QString &listedText, const QDateTime &created, const QString &sentText, const QDateTime &sentAt);

} // namespace vesko::recentpost
