/*
 * Checks recomputePostStatus, which sets a post's status and last error from its variants, against
 * rows of variant specs with the status and error before and after. rule() builds each row in an
 * in-memory store: first a post, then one variant per spec whose platform, state and message come
 * from raw strings, so values that match no enum value can be tried. It then attaches the variants
 * and recomputes. statusAccessors() checks the raw-string accessors of Post and PostVariant on
 * their own.
 */
#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {
// One variant of a row: its platform and publish state as raw strings, whether it is enabled, and
// its error message, with std::nullopt meaning none.
struct VariantSpec {
    QString platformRaw;
    bool enabled;
    QString stateRaw;
    std::optional<QString> error;
};
using Variants = QList<VariantSpec>;
using OptionalText = std::optional<QString>;
} // namespace

// Registered so that QTest::addColumn and QFETCH can carry these types in the data table.
Q_DECLARE_METATYPE(Variants)
Q_DECLARE_METATYPE(OptionalText)

class tst_PostStatusRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rule_data();
    void rule();
    void statusAccessors();
};

void tst_PostStatusRule::rule_data()
{
    QTest::addColumn<Variants>("variants");
    QTest::addColumn<QString>("statusBefore");
    QTest::addColumn<OptionalText>("errorBefore");
    QTest::addColumn<QString>("expectedStatus");
    QTest::addColumn<OptionalText>("expectedError");

    const OptionalText none;
    const OptionalText old = u"ancienne erreur"_s;
    // Only enabled variants count: with none enabled, or none at all as in the next row, status
    // and error stay as they were, the old error included.
    QTest::newRow("all disabled keep everything")
        << Variants{{u"facebook"_s, false, u"failed"_s, u"boom"_s}, {u"x"_s, false, u"published"_s, none}}
        << u"scheduled"_s << old << u"scheduled"_s << old;
    QTest::newRow("no variants keep everything") << Variants{} << u"partial"_s << old << u"partial"_s << old;
    // No failure and not all published leaves the status alone, so scheduled stays scheduled and
    // the old error stays.
    QTest::newRow("published and pending keep status")
        << Variants{{u"facebook"_s, true, u"published"_s, none}, {u"instagram"_s, true, u"pending"_s, none}}
        << u"scheduled"_s << old << u"scheduled"_s << old;
    QTest::newRow("pending and publishing give publishing")
        << Variants{{u"facebook"_s, true, u"pending"_s, none}, {u"linkedin"_s, true, u"publishing"_s, none}}
        << u"scheduled"_s << none << u"publishing"_s << none;
    // State strings match exactly: "Published" matches no state and counts as pending, so the post
    // is not all published and keeps scheduled.
    QTest::newRow("unknown state counts as pending")
        << Variants{{u"facebook"_s, true, u"published"_s, none}, {u"x"_s, true, u"Published"_s, none}} << u"scheduled"_s
        << none << u"scheduled"_s << none;
    // Failures beside successes give partial, and each failed enabled variant adds a line made of
    // the platform's display name, " : " and its message.
    QTest::newRow("one failed one published give partial")
        << Variants{{u"instagram"_s, true, u"failed"_s, u"Jeton expiré"_s}, {u"facebook"_s, true, u"published"_s, none}}
        << u"publishing"_s << none << u"partial"_s << OptionalText(u"Instagram : Jeton expiré"_s);
    // With every enabled variant failed the status is failed; a missing message still leaves "X :
    // ", and lines are joined by a newline.
    QTest::newRow("all failed, one without message")
        << Variants{{u"facebook"_s, true, u"failed"_s, u"Refusé"_s}, {u"x"_s, true, u"failed"_s, none}}
        << u"publishing"_s << none << u"failed"_s << OptionalText(u"Facebook : Refusé\nX : "_s);
    // All published gives published and removes the error that was there.
    QTest::newRow("all published clear the old error")
        << Variants{{u"facebook"_s, true, u"published"_s, none}, {u"tiktok"_s, true, u"published"_s, none}}
        << u"publishing"_s << old << u"published"_s << none;
    QTest::newRow("disabled failure adds no line")
        << Variants{{u"facebook"_s, true, u"failed"_s, u"Non"_s},
                    {u"x"_s, false, u"failed"_s, u"Ignoré"_s},
                    {u"linkedin"_s, true, u"published"_s, none}}
        << u"publishing"_s << none << u"partial"_s << OptionalText(u"Facebook : Non"_s);
    // A platform string that matches none reads as facebook, so its line is headed Facebook.
    QTest::newRow("unknown platform reads as Facebook")
        << Variants{{u"myspace"_s, true, u"failed"_s, u"Inconnu"_s}} << u"publishing"_s << none << u"failed"_s
        << OptionalText(u"Facebook : Inconnu"_s);
    QTest::newRow("lines follow variant order")
        << Variants{{u"x"_s, true, u"failed"_s, u"a"_s},
                    {u"linkedin"_s, true, u"failed"_s, u"b"_s},
                    {u"youtube"_s, true, u"failed"_s, u"c"_s}}
        << u"publishing"_s << none << u"failed"_s << OptionalText(u"X : a\nLinkedIn : b\nYouTube : c"_s);
}

void tst_PostStatusRule::rule()
{
    QFETCH(Variants, variants);
    QFETCH(QString, statusBefore);
    QFETCH(OptionalText, errorBefore);
    QFETCH(QString, expectedStatus);
    QFETCH(OptionalText, expectedError);

    auto context = ModelContext::openInMemory(veskoSchema());
    Post *post = context->insert(std::make_unique<Post>(u"t"_s, u"b"_s, std::nullopt, PostStatus::draft));
    post->setStatusRaw(statusBefore);
    post->setLastError(errorBefore);
    QList<PostVariant *> list;
    for (const VariantSpec &spec : std::as_const(variants)) {
        // Made as facebook, then given the row's raw platform string, which may match no platform.
        auto *v = context->insert(std::make_unique<PostVariant>(SocialPlatform::facebook, u"texte"_s, spec.enabled));
        v->setPlatformRaw(spec.platformRaw);
        v->setPublishStateRaw(spec.stateRaw);
        v->setErrorMessage(spec.error);
        list.append(v);
    }
    // Attached only once all variants are built, in row order, which the error lines follow.
    post->setVariants(list);

    recomputePostStatus(*post);
    QCOMPARE(post->statusRaw(), expectedStatus);
    QCOMPARE(post->lastError(), expectedError);
}

void tst_PostStatusRule::statusAccessors()
{
    Post post(u"t"_s, u"b"_s, std::nullopt, PostStatus::scheduled);
    QCOMPARE(post.statusRaw(), u"scheduled"_s);
    // "Scheduled" matches no status exactly and so reads as draft.
    post.setStatusRaw(u"Scheduled"_s);
    QCOMPARE(post.status(), PostStatus::draft);
    post.setStatus(PostStatus::failed);
    QCOMPARE(post.statusRaw(), u"failed"_s);
    QVERIFY(!post.isProposal());
    QVERIFY(!post.lastError() && !post.cloudID() && !post.cloudFingerprint() && !post.cloudSyncedAt());
    QVERIFY(post.mediaBookmarks().isEmpty());

    PostVariant variant(SocialPlatform::linkedin, u"texte"_s, true);
    QCOMPARE(variant.publishState(), PublishState::pending);
    QCOMPARE(variant.publishStateRaw(), u"pending"_s);
    QVERIFY(!variant.externalID() && !variant.permalink() && !variant.errorMessage() && !variant.publishedAt());
    // The trailing space is kept, so no platform matches and it reads as facebook.
    variant.setPlatformRaw(u"instagram "_s);
    QCOMPARE(variant.platform(), SocialPlatform::facebook);
}

VESKO_TEST_MAIN(tst_PostStatusRule)
#include "tst_PostStatusRule.moc"
