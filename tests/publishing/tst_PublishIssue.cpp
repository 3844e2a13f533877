// Pre-flight checks: what each platform's rules report for a text, media and a project, their French messages and
// which ones block.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/PublishIssue.h"

#include "support/TestMain.h"
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

using IssueList = QList<PublishIssue>;
// Registered so that QTest data columns can hold a whole list of issues and a single issue.
Q_DECLARE_METATYPE(IssueList)
Q_DECLARE_METATYPE(vesko::PublishIssue)

namespace {

using K = PublishIssue::Kind;
constexpr auto FB = SocialPlatform::facebook;
constexpr auto IG = SocialPlatform::instagram;
constexpr auto X = SocialPlatform::x;
constexpr auto LI = SocialPlatform::linkedin;
constexpr auto TT = SocialPlatform::tiktok;

// Joins the issues' ids with ", " so a list compares as one string and a failure prints both
// sides; rows are compared by id alone, in order.
QString ids(const IssueList &issues)
{
    QStringList out;
    for (const PublishIssue &issue : issues)
        out.append(issue.id());
    return out.join(u", "_s);
}

} // namespace

class tst_PublishIssue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void checks_data();
    void checks();
    void messages_data();
    void messages();
    void instagramWithoutMediaBlocksOnlyWithoutAutomaticVisual();
    void accountsAreCheckedOnlyWithAProject();
    void storedPostUsesItsEnabledVariantsOnce();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_backing;
    std::unique_ptr<Settings> m_settings;
};

void tst_PublishIssue::init()
{
    m_backing = std::make_unique<QSettings>(m_dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    // m_dir lives for the whole test object, so settings.ini is reused; clearing it drops the auto
    // visual setting written by an earlier test function, leaving the default, which is on.
    m_backing->clear();
    m_settings = std::make_unique<Settings>(*m_backing);
}

void tst_PublishIssue::checks_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("text");
    // The media column is a count; video marks whether one of those media is a video.
    QTest::addColumn<int>("media");
    QTest::addColumn<bool>("video");
    QTest::addColumn<IssueList>("expected");

    const QString x280 = QString(280, u'a');
    const QString family = u"👨‍👩‍👧‍👦"_s;
    // Instagram with empty text reports needsMedia alone, with no emptyText.
    QTest::newRow("Instagram, no text, no media") << int(IG) << u""_s << 0 << false << IssueList{{K::needsMedia, IG}};
    QTest::newRow("TikTok with images only") << int(TT) << u"Hop"_s << 2 << false << IssueList{{K::needsVideo, TT}};
    // Two images without a video fail on TikTok, but three media including a video pass.
    QTest::newRow("TikTok with one video and images") << int(TT) << u"Hop"_s << 3 << true << IssueList{};
    // With a video, X allows a single medium, so two media give the limit 1; without one the limit
    // is 4.
    QTest::newRow("X with a video and an image")
        << int(X) << u"Hop"_s << 2 << true << IssueList{{K::tooManyMedia, X, 0, 1}};
    QTest::newRow("X with five images") << int(X) << u"Hop"_s << 5 << false << IssueList{{K::tooManyMedia, X, 0, 4}};
    QTest::newRow("X with four images") << int(X) << u"Hop"_s << 4 << false << IssueList{};
    QTest::newRow("X at exactly 280") << int(X) << x280 << 0 << false << IssueList{};
    // The third and fourth values are the weighted length and the limit, as the tooLong message
    // below shows.
    QTest::newRow("X at 281") << int(X) << x280 + u"b"_s << 0 << false << IssueList{{K::tooLong, X, 281, 280}};
    // 254 letters + space + 23 for the address + space + 2 for 🎉 = 281.
    QTest::newRow("X weighs a link as 23 and an emoji as 2")
        << int(X) << QString(254, u'a') + u" https://nova.fr/une/adresse/tres/longue 🎉"_s << 0 << false
        << IssueList{{K::tooLong, X, 281, 280}};
    // 141 × 2 = 282.
    QTest::newRow("X weighs CJK as 2") << int(X) << QString(141, QChar(0x4E2D)) << 0 << false
                                       << IssueList{{K::tooLong, X, 282, 280}};
    // The surrounding spaces, tabs and line breaks are not counted, so the 280 letters between
    // them still pass.
    QTest::newRow("spaces and line breaks do not count")
        << int(X) << u"  \n"_s + x280 + u"\n\t "_s << 0 << false << IssueList{};
    QTest::newRow("only spaces is empty") << int(FB) << u" \n\t "_s << 0 << false << IssueList{{K::emptyText, FB}};
    // 2999 letters plus the four-person family sequence pass, so that sequence is not counted by
    // its code units.
    QTest::newRow("a family emoji is one character")
        << int(LI) << QString(2999, u'a') + family << 0 << false << IssueList{};
    // Facebook, LinkedIn and Instagram each report their own media limit: 10, 20 and 10.
    QTest::newRow("Facebook with 11 media")
        << int(FB) << u"Hop"_s << 11 << false << IssueList{{K::tooManyMedia, FB, 0, 10}};
    QTest::newRow("LinkedIn with 20 images") << int(LI) << u"Hop"_s << 20 << false << IssueList{};
    QTest::newRow("LinkedIn with 21 images")
        << int(LI) << u"Hop"_s << 21 << false << IssueList{{K::tooManyMedia, LI, 0, 20}};
    // A video alongside an image brings LinkedIn's limit down to 1, as on X.
    QTest::newRow("LinkedIn with a video and an image")
        << int(LI) << u"Hop"_s << 2 << true << IssueList{{K::tooManyMedia, LI, 0, 1}};
    // Twelve media with empty text give only tooManyMedia: needsMedia no longer applies, and empty
    // text is not reported on Instagram.
    QTest::newRow("empty and too many on Instagram")
        << int(IG) << u""_s << 12 << false << IssueList{{K::tooManyMedia, IG, 0, 10}};
}

void tst_PublishIssue::checks()
{
    QFETCH(int, platform);
    QFETCH(QString, text);
    QFETCH(int, media);
    QFETCH(bool, video);
    QFETCH(IssueList, expected);
    // One platform per row, the same text whichever platform is asked for, and no project, so no
    // account is checked.
    const IssueList issues = PublishIssue::check(
        {SocialPlatform(platform)}, [&](SocialPlatform) { return text; }, media, video, nullptr);
    QCOMPARE(ids(issues), ids(expected));
}

void tst_PublishIssue::messages_data()
{
    QTest::addColumn<PublishIssue>("issue");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("blocking");

    // needsVideo, tooLong and emptyText block, while notConnected and Facebook's media excess do
    // not, because the network is skipped or the extra media are left out.
    QTest::newRow("needsVideo") << PublishIssue(K::needsVideo, TT)
                                << u"TikTok exige une vidéo : crée-la dans le Studio vidéo ou importe-la."_s << true;
    QTest::newRow("tooLong") << PublishIssue(K::tooLong, X, 281, 280)
                             << u"Le texte X fait 281 caractères, la limite est 280."_s << true;
    QTest::newRow("emptyText") << PublishIssue(K::emptyText, LI) << u"Le texte LinkedIn est vide."_s << true;
    QTest::newRow("notConnected") << PublishIssue(K::notConnected, X)
                                  << u"Aucun compte X n'est relié à ce projet : ce réseau sera ignoré."_s << false;
    QTest::newRow("Facebook takes the first ten")
        << PublishIssue(K::tooManyMedia, FB, 0, 10)
        << u"Facebook accepte au plus 10 médias : les suivants seront ignorés."_s << false;
    // For X the fourth value picks the message: 4 speaks of images, 1 of a single video without
    // images.
    QTest::newRow("X refuses five images")
        << PublishIssue(K::tooManyMedia, X, 0, 4) << u"X accepte au plus 4 images."_s << true;
    QTest::newRow("X refuses a video with an image")
        << PublishIssue(K::tooManyMedia, X, 0, 1) << u"X accepte une seule vidéo, sans image."_s << true;
    QTest::newRow("LinkedIn refuses 21 images")
        << PublishIssue(K::tooManyMedia, LI, 0, 20) << u"LinkedIn accepte au plus 20 images."_s << true;
}

void tst_PublishIssue::messages()
{
    QFETCH(PublishIssue, issue);
    QFETCH(QString, message);
    QFETCH(bool, blocking);
    // Both take the settings, which the Instagram test below varies.
    QCOMPARE(issue.message(*m_settings), message);
    QCOMPARE(issue.isBlocking(*m_settings), blocking);
}

void tst_PublishIssue::instagramWithoutMediaBlocksOnlyWithoutAutomaticVisual()
{
    const PublishIssue issue(K::needsMedia, IG);
    QCOMPARE(issue.message(*m_settings),
             u"Instagram exige un média : un visuel aux couleurs du projet sera créé automatiquement."_s);
    // With the cleared settings an automatic visual will be made, so the missing medium does not
    // block.
    QVERIFY(!issue.isBlocking(*m_settings));
    m_settings->setValue(autoVisualEnabledKey, u"oui"_s); // not a boolean: on
    QVERIFY(!issue.isBlocking(*m_settings));
    // Only with the setting off does the message change and the issue block.
    m_settings->setValue(autoVisualEnabledKey, false);
    QCOMPARE(issue.message(*m_settings), u"Instagram exige une image ou une vidéo."_s);
    QVERIFY(issue.isBlocking(*m_settings));
}

void tst_PublishIssue::accountsAreCheckedOnlyWithAProject()
{
    auto context = ModelContext::openInMemory(veskoSchema());
    auto *project = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
    auto *account = context->insert(
        std::make_unique<SocialAccount>(SocialPlatform::facebook, u"Nova"_s, u"1"_s, u"social.facebook.1"_s));
    // A Facebook account is linked to the project, so only X lacks one.
    account->setProject(project);
    const auto text = [](SocialPlatform) { return u"Bonjour"_s; };
    QCOMPARE(ids(PublishIssue::check({FB, X}, text, 0, false, project)), ids({{K::notConnected, X}}));
    // Without a project no account issue is raised at all.
    QCOMPARE(ids(PublishIssue::check({FB, X}, text, 0, false, nullptr)), QString());
}

void tst_PublishIssue::storedPostUsesItsEnabledVariantsOnce()
{
    auto context = ModelContext::openInMemory(veskoSchema());
    auto *post = context->insert(std::make_unique<Post>(u"T"_s, u"Corps"_s, std::nullopt, PostStatus::draft));
    const auto add = [&](SocialPlatform platform, const QString &text, bool enabled) {
        auto *variant = context->insert(std::make_unique<PostVariant>(platform, text, enabled));
        variant->setPost(post);
    };
    // The first enabled X variant, at 281 characters, is the source of the only issue expected.
    add(X, QString(281, u'a'), true);
    add(X, u"second X variant, ignored"_s, true);
    add(TT, QString(), false);                     // disabled: not examined
    add(SocialPlatform::threads, QString(), true); // outside the five platforms posts carry
    auto *medium = context->insert(
        std::make_unique<PostMedia>(QByteArray("x"), u"image/gif"_s, MediaKind::image, QString()));
    medium->setKindRaw(u"animation"_s); // counts as a medium, not as a video
    medium->setPost(post);
    // With one non-video medium, the disabled TikTok variant would have reported needsVideo had it
    // been examined; threads adds nothing, leaving only the X length.
    QCOMPARE(ids(PublishIssue::checkPost(*post)), ids({{K::tooLong, X, 281, 280}}));
}

VESKO_GUI_TEST_MAIN(tst_PublishIssue)
#include "tst_PublishIssue.moc"
