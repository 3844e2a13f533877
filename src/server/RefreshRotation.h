#pragma once
// A refresh grant's work in the database, apart from the HTTP request that asked for it, so that it can run on a
// connection and thread of its own: the address's rate-limit count, then the token's rotation in one transaction.
// What it needs from the request (digests, the sealed successor, the time) is worked out beforehand; the answer is
// written afterwards from what it found.
//
// Refresh tokens are single use and rotate at each grant. A token presented again within the grace period of its
// exchange, while the one it was exchanged for was never used, gets that successor back (the first answer was lost
// on the way); any other reuse means the token leaked, and ends the sign-in.
#include "server/Database.h"
#include "server/ServerCrypto.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace vesko {

// Counts one request in `bucket`, whose current window began at `windowStart` (an older window starts again);
// the bucket's hits in the window, this one included.
int countRateHit(Database &db, const QString &bucket, qint64 windowStart);

struct RefreshRequest {
    QString rateBucket;
    qint64 rateWindowStart = 0;
    int rateLimit = 0;
    QString tokenHash; // empty when no token came
    // The token it is exchanged for when it was never used: its digest and its sealed text.
    QString successorHash;
    QString successorSealed;
    qint64 now = 0;     // ms since the epoch
    qint64 graceMs = 0; // how long a spent token still gets its unused successor back
};

struct RefreshOutcome {
    enum class Kind { rateLimited, notFound, rotated, successorAgain, reused };
    Kind kind = Kind::notFound;
    QString userId;
    QString signInId;
    // successorAgain: the live successor, in clear.
    QByteArray successor;
    // rotated and successorAgain: the user's email, display_name, locale, confirmed and created_at.
    std::optional<QVariantList> user;
};

// Throws DatabaseError. `box` opens the successors sealed by earlier grants.
RefreshOutcome rotateRefreshToken(Database &db, const SecretBox &box, const RefreshRequest &request);

// The row rotateRefreshToken reads for a user.
std::optional<QVariantList> readUserRecord(Database &db, const QString &userId);

} // namespace vesko
