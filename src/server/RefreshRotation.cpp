/*
 * Runs a refresh grant against the database. countRateHit counts the caller's bucket in its own
 * transaction first. rotateRefreshToken then finds the presented token and, in one transaction,
 * does one of three things: it spends the token and records its successor, it returns the still
 * unused successor within the grace period, or it revokes the whole sign-in. readUserRecord
 * supplies the user row that comes back with both successful outcomes.
 */
#include "server/RefreshRotation.h"

using namespace Qt::StringLiterals;

namespace vesko {

int countRateHit(Database &db, const QString &bucket, qint64 windowStart)
{
    int hits = 0;
    db.transaction([&] {
        // The upsert creates a bucket at 1 hit, restarts it at 1 when its stored window is older
        // than windowStart, or else adds one: with a stored window of 600, windowStart 900 gives
        // hits 1 and window 900, while windowStart 600 turns 7 hits into 8.
        db.run(u"INSERT INTO rate_limits (bucket, window_start, hits) VALUES (?, ?, 1) "
               u"ON CONFLICT (bucket) DO UPDATE SET "
               u"hits = CASE WHEN rate_limits.window_start < ? THEN 1 ELSE rate_limits.hits + 1 END, "
               u"window_start = CASE WHEN rate_limits.window_start < ? THEN ? ELSE rate_limits.window_start END"_s,
               {bucket, windowStart, windowStart, windowStart, windowStart});
        hits = db.scalar(u"SELECT hits FROM rate_limits WHERE bucket = ?"_s, {bucket})->toInt();
    });
    return hits;
}

std::optional<QVariantList> readUserRecord(Database &db, const QString &userId)
{
    return db.row(u"SELECT email, display_name, locale, confirmed, created_at FROM users WHERE id = ?"_s, {userId});
}

RefreshOutcome rotateRefreshToken(Database &db, const SecretBox &box, const RefreshRequest &request)
{
    RefreshOutcome outcome;
    // The count includes this request and is taken before the token is looked at, so refused and
    // tokenless requests still use up the bucket; with rateLimit 120, the 121st request in a
    // window is the first refused.
    if (countRateHit(db, request.rateBucket, request.rateWindowStart) > request.rateLimit) {
        outcome.kind = RefreshOutcome::Kind::rateLimited;
        return outcome;
    }
    if (request.tokenHash.isEmpty())
        return outcome;
    db.transaction([&] {
        outcome = {};
        const std::optional<QVariantList> row = db.row(
            u"SELECT r.user_id, r.sign_in_id, r.used, r.successor_hash, r.successor_sealed, r.used_at "
            u"FROM refresh_tokens r JOIN sign_ins s ON s.id = r.sign_in_id WHERE r.token_hash = ? AND s.revoked = 0"_s,
            {request.tokenHash});
        if (!row)
            return;
        outcome.userId = row->at(0).toString();
        outcome.signInId = row->at(1).toString();
        const bool used = row->at(2).toInt() != 0;
        if (!used) {
            // The successor row is inserted and the old token marked in one transaction, so the
            // token is never left spent without a recorded successor.
            db.run(u"INSERT INTO refresh_tokens (token_hash, user_id, sign_in_id, created_at) VALUES (?, ?, ?, ?)"_s,
                   {request.successorHash, outcome.userId, outcome.signInId, request.now});
            outcome.user = readUserRecord(db, outcome.userId);
            db.run(u"UPDATE refresh_tokens SET used = 1, used_at = ?, successor_hash = ?, successor_sealed = ? "
                   u"WHERE token_hash = ?"_s,
                   {request.now, request.successorHash, request.successorSealed, request.tokenHash});
            outcome.kind = RefreshOutcome::Kind::rotated;
            return;
        }
        const QVariant usedAt = row->at(5);
        const std::optional<QVariant> successorUsed = db.scalar(
            u"SELECT used FROM refresh_tokens WHERE token_hash = ?"_s, {row->at(3).toString()});
        const std::optional<QByteArray> successor = box.open(row->at(4).toString());
        // Both values are milliseconds: a token used at 10000, presented at 12000 with graceMs
        // 5000, gives 2000 <= 5000 and is in grace; a null used_at never is.
        const bool inGrace = !usedAt.isNull() && request.now - usedAt.toLongLong() <= request.graceMs;
        if (inGrace && successorUsed && successorUsed->toInt() == 0 && successor) {
            // The successor stays the live token; only a new access token is made.
            outcome.successor = *successor;
            outcome.user = readUserRecord(db, outcome.userId);
            outcome.kind = RefreshOutcome::Kind::successorAgain;
            return;
        }
        // Once the sign-in is revoked, the join above skips all of its tokens, the successor
        // included, so later refreshes on it return notFound.
        db.run(u"UPDATE sign_ins SET revoked = 1 WHERE id = ?"_s, {outcome.signInId});
        outcome.kind = RefreshOutcome::Kind::reused;
    });
    return outcome;
}

} // namespace vesko
