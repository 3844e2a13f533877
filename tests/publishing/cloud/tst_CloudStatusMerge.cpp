// The backend's publishing states coming back: the decoding of the answer (one bad entry refuses all of it), how
// each remote state lands in the local variant, the derived post status, the reset of stale mirrored posts, and
// the line a post taken back shows while the backend keeps what already went out, and a question open here that the
// backend settled.
#include "CloudFixture.h"

#include "backend/DecodingError.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudStatusMerge.h"
#include "publishing/platforms/PublicationText.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Each test works on its own CloudFixture from init(), and every merge gets the fixed instant
// `now` as the current time, so rows can give their expected timestamps exactly.
class tst_CloudStatusMerge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void decodingRefusesTheWholeAnswer_data();
    void decodingRefusesTheWholeAnswer();
    void remoteStates_data();
    void remoteStates();
    void postStatusFollowsItsVariants_data();
    void postStatusFollowsItsVariants();
    void unlistedPostsResetWhenStale_data();
    void unlistedPostsResetWhenStale();
    void matchingVariants();
    void draftNamesWhatTheBackendKept_data();
    void draftNamesWhatTheBackendKept();
    void openQuestionTakesWhatTheBackendSettled_data();
    void openQuestionTakesWhatTheBackendSettled();

private:
    // Returns a fixture post for the given platforms that already looks mirrored: cloud ID p-1,
    // synced 600 s before `now`, with a fingerprint set.
    Post *mirrored(const QList<SocialPlatform> &enabled);
    // Rebuilt in init() and dropped in cleanup(), so the posts and variants of one test never
    // reach the next.
    std::unique_ptr<CloudFixture> f;
    QDateTime now;
};

void tst_CloudStatusMerge::init()
{
    f = std::make_unique<CloudFixture>();
    // 2026-05-04 17:00 UTC. The remoteStates rows whose published date is missing or unreadable
    // expect exactly this value back.
    now = QDateTime(QDate(2026, 5, 4), QTime(17, 0), Qt::UTC);
}

void tst_CloudStatusMerge::cleanup()
{
    f.reset();
}

Post *tst_CloudStatusMerge::mirrored(const QList<SocialPlatform> &enabled)
{
    Post *post = f->makePost(enabled);
    // This ID matches the default id in answer(), so the single listed post pairs with this local
    // post.
    post->setCloudID(u"p-1"_s);
    // Ten minutes old, which is past the stale limit that unlistedPostsResetWhenStale checks; that
    // test overwrites it per row.
    post->setCloudSyncedAt(now.addSecs(-600));
    post->setCloudFingerprint(u"fp"_s);
    return post;
}

// Builds a backend body holding one post with the given status and variant objects. The default id
// matches mirrored(), so the merge finds the local post.
static QByteArray answer(const QString &status, const QJsonArray &variants, const QString &id = u"p-1"_s)
{
    return QJsonDocument(
               QJsonObject{{u"posts"_s,
                            QJsonArray{QJsonObject{{u"id"_s, id}, {u"status"_s, status}, {u"variants"_s, variants}}}}})
        .toJson();
}

// Each body is wrong in exactly one place. The third row has a fully valid first post, which shows
// that one bad entry refuses the whole answer and not just that post.
void tst_CloudStatusMerge::decodingRefusesTheWholeAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << "<html>"_ba;
    QTest::newRow("no posts") << R"({"items": []})"_ba;
    QTest::newRow("one post without status")
        << R"({"posts": [{"id": "a", "status": "published", "variants": []}, {"id": "b", "variants": []}]})"_ba;
    QTest::newRow("variant state of the wrong type")
        << R"({"posts": [{"id": "a", "status": "published", "variants": [{"platform": "x", "state": 3}]}]})"_ba;
    QTest::newRow("publishedAt of the wrong type")
        << R"({"posts": [{"id": "a", "status": "published", "variants": [{"platform": "x", "state": "published", "publishedAt": 12}]}]})"_ba;
}

void tst_CloudStatusMerge::decodingRefusesTheWholeAnswer()
{
    QFETCH(QByteArray, body);
    // Every row must throw DecodingError from the decode step itself, before any merge is
    // attempted.
    QVERIFY_THROWS_EXCEPTION(DecodingError, decodeCloudStates(body));
}

// Each row gives one remote Facebook variant and the values expected on the local variant
// afterwards. An empty string means the optional field ended up absent.
void tst_CloudStatusMerge::remoteStates_data()
{
    QTest::addColumn<QJsonObject>("remote");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("externalID");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QDateTime>("publishedAt");

    // Same instant that remoteStates() seeds into publishedAt, so rows that expect `old` show the
    // field was kept.
    const QDateTime old(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    // A published state takes the remote postId as external ID, clears the error, and reads the
    // fractional seconds (250 ms).
    QTest::newRow("published with fraction")
        << QJsonObject{{u"platform"_s, u"facebook"_s},
                       {u"state"_s, u"published"_s},
                       {u"postId"_s, u"fb-9"_s},
                       {u"publishedAt"_s, u"2026-05-04T16:00:03.250Z"_s}}
        << u"published"_s << u"fb-9"_s << QString() << QDateTime(QDate(2026, 5, 4), QTime(16, 0, 3, 250), Qt::UTC);
    // Without postId the old external ID is cleared, not kept. The +02:00 offset is normalised, so
    // 18:00:03 there compares equal to 16:00:03 UTC.
    QTest::newRow("published without fraction, with an offset")
        << QJsonObject{{u"platform"_s, u"facebook"_s},
                       {u"state"_s, u"published"_s},
                       {u"publishedAt"_s, u"2026-05-04T18:00:03+02:00"_s}}
        << u"published"_s << QString() << QString() << QDateTime(QDate(2026, 5, 4), QTime(16, 0, 3), Qt::UTC);
    // A date that is not ISO 8601 does not refuse the answer; the publish time falls back to the
    // merge's `now`.
    QTest::newRow("published, unreadable date")
        << QJsonObject{{u"platform"_s, u"facebook"_s},
                       {u"state"_s, u"published"_s},
                       {u"publishedAt"_s, u"04/05/2026"_s}}
        << u"published"_s << QString() << QString() << QDateTime(QDate(2026, 5, 4), QTime(17, 0), Qt::UTC);
    QTest::newRow("published, no date") << QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, u"published"_s}}
                                        << u"published"_s << QString() << QString()
                                        << QDateTime(QDate(2026, 5, 4), QTime(17, 0), Qt::UTC);
    // A failure takes the remote error text but leaves the earlier external ID and publish date in
    // place.
    QTest::newRow("failed keeps identifiers")
        << QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, u"failed"_s}, {u"error"_s, u"Jeton expiré"_s}}
        << u"failed"_s << u"old-id"_s << u"Jeton expiré"_s << old;
    // The remote "processing" becomes the local "publishing", and every seeded field survives.
    QTest::newRow("processing") << QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, u"processing"_s}}
                                << u"publishing"_s << u"old-id"_s << u"ancienne"_s << old;
    // An unrecognised remote state changes nothing: the variant stays at the fixture's "pending"
    // with its seeded values.
    QTest::newRow("queued is ignored") << QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, u"queued"_s}}
                                       << u"pending"_s << u"old-id"_s << u"ancienne"_s << old;
}

void tst_CloudStatusMerge::remoteStates()
{
    QFETCH(QJsonObject, remote);
    QFETCH(QString, state);
    QFETCH(QString, externalID);
    QFETCH(QString, error);
    QFETCH(QDateTime, publishedAt);
    Post *post = mirrored({SocialPlatform::facebook});
    PostVariant *facebook = post->variants().at(0);
    // Seeds non-empty values so each row can tell a kept field from one that was overwritten or
    // cleared.
    facebook->setExternalID(u"old-id"_s);
    facebook->setErrorMessage(u"ancienne"_s);
    facebook->setPublishedAt(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));

    // The post-level status is "publishing" for every row, so only the variant object differs
    // between them.
    mergeCloudStates({post}, decodeCloudStates(answer(u"publishing"_s, {remote})), now);
    QCOMPARE(facebook->publishStateRaw(), state);
    // value_or turns an absent optional into an empty string, matching the empty expectations
    // above.
    QCOMPARE(facebook->externalID().value_or(QString()), externalID);
    QCOMPARE(facebook->errorMessage().value_or(QString()), error);
    QCOMPARE(facebook->publishedAt().value_or(QDateTime()), publishedAt);
}

// Two remote variants (Facebook, LinkedIn) and the post status and last error expected locally.
// When failures decide the status, the error becomes one "Platform : message" line per failed
// network, joined by newlines, even if the message is empty.
void tst_CloudStatusMerge::postStatusFollowsItsVariants_data()
{
    QTest::addColumn<QString>("remoteStatus");
    QTest::addColumn<QStringList>("states"); // facebook, linkedin
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("lastError");

    QTest::newRow("all published") << u"published"_s << QStringList{u"published"_s, u"published"_s} << u"published"_s
                                   << QString();
    QTest::newRow("one failed without message")
        << u"partial"_s << QStringList{u"published"_s, u"failed"_s} << u"partial"_s << u"LinkedIn : "_s;
    QTest::newRow("all failed") << u"failed"_s << QStringList{u"failed"_s, u"failed"_s} << u"failed"_s
                                << u"Facebook : \nLinkedIn : "_s;
    // While a variant is still processing the post reads as publishing, and the earlier error line
    // "avant" is left alone.
    QTest::newRow("one still processing")
        << u"publishing"_s << QStringList{u"published"_s, u"processing"_s} << u"publishing"_s << u"avant"_s;
    // A variant still pending makes the post scheduled even though the backend says publishing.
    QTest::newRow("one still pending") << u"publishing"_s << QStringList{u"published"_s, u"pending"_s} << u"scheduled"_s
                                       << u"avant"_s;
    // With the backend saying scheduled, the merge does not derive a status from the two published
    // variants. The post keeps scheduled and its old error.
    QTest::newRow("remote status scheduled opens nothing")
        << u"scheduled"_s << QStringList{u"published"_s, u"published"_s} << u"scheduled"_s << u"avant"_s;
}

void tst_CloudStatusMerge::postStatusFollowsItsVariants()
{
    QFETCH(QString, remoteStatus);
    QFETCH(QStringList, states);
    QFETCH(QString, status);
    QFETCH(QString, lastError);
    Post *post = mirrored({SocialPlatform::facebook, SocialPlatform::linkedin});
    // Marks the old error so each row can tell whether the merge rewrote it.
    post->setLastError(u"avant"_s);
    const QJsonArray variants{QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, states.at(0)}},
                              QJsonObject{{u"platform"_s, u"linkedin"_s}, {u"state"_s, states.at(1)}}};
    mergeCloudStates({post}, decodeCloudStates(answer(remoteStatus, variants)), now);
    QCOMPARE(post->statusRaw(), status);
    QCOMPARE(post->lastError().value_or(QString()), lastError);
}

// The answer lists no posts, so the local mirrored post is missing from it. A reset needs a sync
// older than some limit between 60 and 121 s, a status other than published, and the callback's
// consent.
void tst_CloudStatusMerge::unlistedPostsResetWhenStale_data()
{
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("initialStatus");
    QTest::addColumn<bool>("mayReset");
    QTest::addColumn<bool>("reset");
    QTest::newRow("pushed 60 s ago") << 60 << u"scheduled"_s << true << false;
    QTest::newRow("pushed 121 s ago") << 121 << u"scheduled"_s << true << true;
    QTest::newRow("published, old") << 600 << u"published"_s << true << false;
    QTest::newRow("held by another user's backend") << 600 << u"scheduled"_s << false << false;
}

void tst_CloudStatusMerge::unlistedPostsResetWhenStale()
{
    QFETCH(int, secondsAgo);
    QFETCH(QString, initialStatus);
    QFETCH(bool, mayReset);
    QFETCH(bool, reset);
    Post *post = mirrored({SocialPlatform::facebook});
    // Applied before the sync time, so the staleness check sees both the status and the age chosen
    // for the row.
    post->setStatusRaw(initialStatus);
    post->setCloudSyncedAt(now.addSecs(-secondsAgo));
    // The fourth argument is asked per unlisted post whether it may be reset. The last row returns
    // false to stand for a post another user's backend holds.
    mergeCloudStates({post}, decodeCloudStates(R"({"posts": []})"_ba), now, [&](const Post &) { return mayReset; });
    // A reset turns the post back into a draft and forgets its sync time and fingerprint, but it
    // keeps the cloud ID in every row.
    QCOMPARE(post->statusRaw(), reset ? u"draft"_s : initialStatus);
    QCOMPARE(post->cloudSyncedAt().has_value(), !reset);
    QCOMPARE(post->cloudFingerprint().has_value(), !reset);
    QCOMPARE(post->cloudID(), std::optional<QString>(u"p-1"_s));
}

void tst_CloudStatusMerge::matchingVariants()
{
    // The first local variant of a platform takes the state; an unknown local platform reads as Facebook; remote
    // platforms the post lacks, or that are no platform, are ignored.
    Post *post = mirrored({SocialPlatform::facebook, SocialPlatform::x});
    // Adds a second X variant after the fixture's own, so the post has two variants for one
    // platform.
    auto *second = f->context->insert(std::make_unique<PostVariant>(SocialPlatform::x, QString(), true));
    QList<PostVariant *> variants = post->variants();
    // "orkut" is no known platform. Per the comment above it reads as Facebook, so the remote
    // Facebook state must land on this variant.
    variants.at(0)->setPlatformRaw(u"orkut"_s);
    // The copy gets the extra variant too, so index 3 and `second` can be checked on it after the
    // merge.
    variants.append(second);
    post->setVariants(variants);
    const QJsonArray remote{QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, u"published"_s}},
                            QJsonObject{{u"platform"_s, u"x"_s}, {u"state"_s, u"failed"_s}},
                            QJsonObject{{u"platform"_s, u"threads"_s}, {u"state"_s, u"published"_s}},
                            QJsonObject{{u"platform"_s, u"mastodon"_s}, {u"state"_s, u"published"_s}}};
    mergeCloudStates({post}, decodeCloudStates(answer(u"partial"_s, remote)), now);
    QCOMPARE(variants.at(0)->publishStateRaw(), u"published"_s);
    // Index 3 is the fixture's X variant, given the order Facebook, Instagram, LinkedIn, X,
    // TikTok. It is the first X and takes the remote failure.
    QCOMPARE(variants.at(3)->publishStateRaw(), u"failed"_s);
    // The later X variant is not the first of its platform, so it keeps its initial pending state.
    QCOMPARE(second->publishStateRaw(), u"pending"_s);
}

// A post already taken back to a draft is still listed by the backend. Its error line must name
// only the networks where something went out, was being sent, or had an unknown result.
void tst_CloudStatusMerge::draftNamesWhatTheBackendKept_data()
{
    QTest::addColumn<QString>("remoteStatus");
    // Facebook, Instagram, LinkedIn, X, TikTok; "unknown" is a failure whose outcome nobody knows.
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("lastError");
    // Shared prefix of every rewritten line. Names are joined with commas and a final "et", with
    // each kind of outcome grouped after its own wording.
    const QString kept = u"Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : "_s;
    QTest::newRow("one published") << u"published"_s
                                   << QStringList{u"skipped"_s, u"skipped"_s, u"published"_s, u"skipped"_s,
                                                  u"skipped"_s}
                                   << kept + u"publié sur LinkedIn."_s;
    // Facebook and LinkedIn are published, X is processing and TikTok's outcome is unknown.
    // Instagram's refusal does not appear in the line.
    QTest::newRow("published, being sent and unknown, refusals unnamed")
        << u"publishing"_s << QStringList{u"published"_s, u"failed"_s, u"published"_s, u"processing"_s, u"unknown"_s}
        << kept
               + u"publié sur Facebook et LinkedIn, en cours d'envoi sur X, résultat inconnu sur TikTok (vérifie "
                 u"sur le réseau)."_s;
    QTest::newRow("three published") << u"published"_s
                                     << QStringList{u"published"_s, u"published"_s, u"skipped"_s, u"published"_s,
                                                    u"skipped"_s}
                                     << kept + u"publié sur Facebook, Instagram et X."_s;
    // Still listed with nothing gone out (its withdrawal did not reach the backend yet): the line stays as it was.
    QTest::newRow("nothing gone out") << u"scheduled"_s
                                      << QStringList{u"pending"_s, u"failed"_s, u"skipped"_s, u"skipped"_s,
                                                     u"skipped"_s}
                                      << u"avant"_s;
}

void tst_CloudStatusMerge::draftNamesWhatTheBackendKept()
{
    QFETCH(QString, remoteStatus);
    QFETCH(QStringList, states);
    QFETCH(QString, lastError);
    Post *post = mirrored({SocialPlatform::facebook, SocialPlatform::linkedin});
    // The local post is a draft before the merge, which selects the withdrawn-post handling.
    post->setStatus(PostStatus::draft);
    post->setLastError(u"avant"_s);
    const QStringList platforms{u"facebook"_s, u"instagram"_s, u"linkedin"_s, u"x"_s, u"tiktok"_s};
    QJsonArray variants;
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        // An "unknown" row is sent as "failed"; only its error, the shared unknown-outcome text,
        // tells it apart from a refusal.
        QJsonObject variant{{u"platform"_s, platforms.at(i)},
                            {u"state"_s, states.at(i) == u"unknown" ? u"failed"_s : states.at(i)}};
        if (states.at(i) == u"unknown")
            variant.insert(u"error"_s, publication::unknownOutcomeText());
        else if (states.at(i) == u"failed")
            variant.insert(u"error"_s, u"Le réseau a refusé la publication : refusé"_s);
        variants.append(variant);
    }
    mergeCloudStates({post}, decodeCloudStates(answer(remoteStatus, variants)), now);
    // The draft stays a draft; its networks take what the backend published or is sending, and nothing else.
    QCOMPARE(post->status(), PostStatus::draft);
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        // On a draft only published and processing are taken over; failed, unknown and skipped
        // leave the variant pending.
        const QString expected = states.at(i) == u"published"    ? u"published"_s
                                 : states.at(i) == u"processing" ? u"publishing"_s
                                                                 : u"pending"_s;
        QCOMPARE(post->variants().at(i)->publishStateRaw(), expected);
    }
    QCOMPARE(post->lastError().value_or(QString()), lastError);
}

// The loop adds each of the six cases twice, once for a failed local post and once for a draft.
// The last row is added on its own.
void tst_CloudStatusMerge::openQuestionTakesWhatTheBackendSettled_data()
{
    QTest::addColumn<QString>("localStatus");  // the post here, LinkedIn's outcome unknown
    QTest::addColumn<QString>("remoteStatus"); // of the listed post
    QTest::addColumn<QString>("job");    // LinkedIn's job there; "unknown" is a failure nobody knows the outcome of
    QTest::addColumn<QString>("state");  // LinkedIn here after the merge
    QTest::addColumn<bool>("asks");      // LinkedIn still waits for the user's answer
    QTest::addColumn<QString>("status"); // the post here after the merge
    for (const QString &local : {u"failed"_s, u"draft"_s}) {
        const bool draft = local == u"draft";
        // A published LinkedIn job closes the question. A failed post becomes partial, because
        // Facebook stays failed, while a draft stays a draft.
        QTest::addRow("%s, published", qPrintable(local)) << local << u"partial"_s << u"published"_s << u"published"_s
                                                          << false << (draft ? u"draft"_s : u"partial"_s);
        // A refusal closes the question too. The post keeps its local status, since both networks
        // have now failed.
        QTest::addRow("%s, refused", qPrintable(local))
            << local << u"failed"_s << u"failed"_s << u"failed"_s << false << local;
        QTest::addRow("%s, being sent", qPrintable(local))
            << local << u"publishing"_s << u"processing"_s << u"publishing"_s << false
            << (draft ? u"draft"_s : u"publishing"_s);
        // The backend does not know either, or took a put-back it has not sent: the question stays.
        QTest::addRow("%s, unknown there too", qPrintable(local))
            << local << u"failed"_s << u"unknown"_s << u"failed"_s << true << local;
        // A job still pending or skipped there has settled nothing, so LinkedIn keeps its local
        // failure and still waits for the user.
        QTest::addRow("%s, waiting there", qPrintable(local))
            << local << u"scheduled"_s << u"pending"_s << u"failed"_s << true << local;
        QTest::addRow("%s, taken back there", qPrintable(local))
            << local << u"failed"_s << u"skipped"_s << u"failed"_s << true << local;
    }
    // Another network still waits there, so the post's status opens no merge: LinkedIn's answer counts all the same.
    QTest::newRow("failed, published beside a job waiting")
        << u"failed"_s << u"scheduled"_s << u"published"_s << u"published"_s << false << u"partial"_s;
}

// LinkedIn's outcome is unknown here; the backend lists its job. What the backend did settles the question whatever
// the post's status here, and a draft stays a draft.
void tst_CloudStatusMerge::openQuestionTakesWhatTheBackendSettled()
{
    QFETCH(QString, localStatus);
    QFETCH(QString, remoteStatus);
    QFETCH(QString, job);
    QFETCH(QString, state);
    QFETCH(bool, asks);
    QFETCH(QString, status);
    Post *post = mirrored({SocialPlatform::facebook, SocialPlatform::linkedin});
    // Variants are indexed by their place in the selectable platform list, so the lookup does not
    // depend on hard-coded positions.
    PostVariant *facebook = post->variants().at(SocialPlatforms::selectable().indexOf(SocialPlatform::facebook));
    PostVariant *linkedIn = post->variants().at(SocialPlatforms::selectable().indexOf(SocialPlatform::linkedin));
    facebook->setPublishStateRaw(u"failed"_s);
    facebook->setErrorMessage(u"Jeton expiré"_s);
    // LinkedIn is set up as an open question: it failed, carries the unknown-outcome text and has
    // its outcome-unknown flag set. Facebook fails for a plain, known reason.
    linkedIn->setPublishStateRaw(u"failed"_s);
    linkedIn->setErrorMessage(publication::unknownOutcomeText());
    linkedIn->setIsOutcomeUnknown(true);
    post->setStatusRaw(localStatus);
    // Both failures already appear in the error line, so the final check can see the LinkedIn part
    // removed.
    post->setLastError(u"Facebook : Jeton expiré\nLinkedIn : "_s + publication::unknownOutcomeText());
    QJsonObject remote{{u"platform"_s, u"linkedin"_s}, {u"state"_s, job == u"unknown" ? u"failed"_s : job}};
    if (job == u"unknown")
        remote.insert(u"error"_s, publication::unknownOutcomeText());
    else if (job == u"failed")
        remote.insert(u"error"_s, u"Le réseau a refusé la publication : refusé"_s);
    // Facebook is pending only in the scheduled rows and failed in all others; this is what keeps
    // the remote post status consistent with its variants.
    const QJsonArray variants{QJsonObject{{u"platform"_s, u"facebook"_s},
                                          {u"state"_s, remoteStatus == u"scheduled" ? u"pending"_s : u"failed"_s},
                                          {u"error"_s, u"Jeton expiré"_s}},
                              remote};
    mergeCloudStates({post}, decodeCloudStates(answer(remoteStatus, variants)), now);
    QCOMPARE(linkedIn->publishStateRaw(), state);
    // awaitsUser tells whether the merge left LinkedIn's question open for the user to answer.
    QCOMPARE(SocialPublisher::awaitsUser(*linkedIn), asks);
    QCOMPARE(post->statusRaw(), status);
    // The post no longer says what stopped being true of LinkedIn.
    if (!asks)
        QVERIFY2(!post->lastError().value_or(QString()).contains(publication::unknownOutcomeText()),
                 qPrintable(post->lastError().value_or(QString())));
}

VESKO_TEST_MAIN(tst_CloudStatusMerge)
#include "tst_CloudStatusMerge.moc"
