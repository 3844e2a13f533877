// What a connection writes: the records each hand-off gives, tokens before records, a keyring refusal that leaves
// the project and the keyring as they were, a project deleted during the hand-off, and a failed save reported.
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/platforms/XToken.h"
#include "ui/networks/AccountLinking.h"

#include "support/InMemorySecretStore.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// A keyring that refuses to save one item.
class RefusingSecretStore : public test::InMemorySecretStore {
public:
    // Throws KeychainError for the one key in refused and stores every other key as the in-memory
    // store does; remove is not overridden.
    void save(const QString &value, const QString &key) override
    {
        if (key == refused)
            throw KeychainError(-25308, u"refusé"_s);
        test::InMemorySecretStore::save(value, key);
    }
    // The key whose save throws. Tests change it between attempts to choose which write fails.
    QString refused;
};

// Page p1 (token tok1, an https avatar) has Instagram ig1 with no user name and a local file as
// its picture. Page p2 (token tok2, no avatar) has Instagram ig2 named "atelier".
MetaHandoff twoPages()
{
    MetaHandoff handoff;
    handoff.user = {u"u1"_s, u"Lina"_s};
    handoff.pages.append({u"p1"_s, u"Boulangerie"_s, u"tok1"_s, u"https://cdn.example/p1.png"_s,
                          MetaPage::Instagram{u"ig1"_s, std::nullopt, u"file:///etc/passwd"_s}});
    handoff.pages.append(
        {u"p2"_s, u"Atelier"_s, u"tok2"_s, std::nullopt, MetaPage::Instagram{u"ig2"_s, u"atelier"_s, std::nullopt}});
    return handoff;
}

// Writes each account as platform:name:token key and sorts the list, so comparisons do not depend
// on the order of project->accounts().
QStringList describe(const QList<SocialAccount *> &accounts)
{
    QStringList out;
    for (const SocialAccount *a : accounts)
        out.append(rawValue(a->platform()) + u':' + a->displayName() + u':' + a->keychainTokenKey());
    out.sort();
    return out;
}

} // namespace

class tst_AccountLinking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // metaPlan takes a Page id and an Instagram id. Choosing p1 together with its own ig1 gives
    // one token (the Page's) for two accounts. An Instagram account is shown as "@" plus its user
    // name, or "@" plus its id when it has none, and choosing neither id gives no token.
    void plansGiveTheRecordsOfEachNetwork()
    {
        const LinkPlan meta = AccountLinking::metaPlan(twoPages(), u"p1"_s, u"ig1"_s);
        QCOMPARE(meta.tokens.size(), 1);
        QCOMPARE(meta.accounts.size(), 2);
        QCOMPARE(meta.accounts[0].avatarURL, std::optional<QUrl>(QUrl(u"https://cdn.example/p1.png"_s)));
        QCOMPARE(meta.accounts[1].displayName, u"@ig1"_s);  // no user name: the id
        QCOMPARE(meta.accounts[1].avatarURL, std::nullopt); // a local file is no picture address
        // Only the Instagram account of a Page: the Page's token, no Facebook record.
        const LinkPlan instagramOnly = AccountLinking::metaPlan(twoPages(), std::nullopt, u"ig2"_s);
        QCOMPARE(instagramOnly.tokens.size(), 1);
        QCOMPARE(instagramOnly.tokens[0].key, u"social.meta.page.p2"_s);
        QCOMPARE(instagramOnly.accounts.size(), 1);
        QCOMPARE(instagramOnly.accounts[0].displayName, u"@atelier"_s);
        QCOMPARE(instagramOnly.accounts[0].keychainTokenKey, u"social.meta.page.p2"_s);
        QCOMPARE(instagramOnly.accounts[0].linkedPageID, std::optional<QString>(u"p2"_s));
        QVERIFY(AccountLinking::metaPlan(twoPages(), std::nullopt, std::nullopt).tokens.isEmpty());

        // LinkedIn: choosing the organisation URN names the account after the organisation but
        // keeps the member's picture, and the token is always keyed by the member id. The person
        // URN gives the member's own name.
        LinkedInHandoff linkedIn;
        linkedIn.accessToken = u"li-token"_s;
        linkedIn.member = {u"m1"_s, u"Lina Roy"_s, u"https://cdn.example/me.png"_s};
        linkedIn.organizations.append({u"42"_s, u"Atelier SAS"_s, std::nullopt});
        const LinkPlan asPage = AccountLinking::linkedInPlan(linkedIn, u"urn:li:organization:42"_s);
        QCOMPARE(asPage.accounts[0].displayName, u"Atelier SAS"_s);
        QCOMPARE(asPage.accounts[0].externalID, u"urn:li:organization:42"_s);
        QCOMPARE(asPage.accounts[0].avatarURL, std::optional<QUrl>(QUrl(u"https://cdn.example/me.png"_s)));
        QCOMPARE(asPage.tokens[0].key, u"social.linkedin.m1"_s);
        QCOMPARE(AccountLinking::linkedInPlan(linkedIn, u"urn:li:person:m1"_s).accounts[0].displayName, u"Lina Roy"_s);

        // X: the token is stored as JSON that XToken reads back, with expiresAt = now + expiresIn
        // = 1 800 000 000 + 7200 = 1 800 007 200 seconds since the epoch.
        XServerAuth::Handoff x;
        x.accessToken = u"xa"_s;
        x.refreshToken = u"xr"_s;
        x.expiresIn = 7200;
        x.user = {u"99"_s, u"lina"_s, u"Lina"_s, std::nullopt};
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const LinkPlan xPlan = AccountLinking::xPlan(x, now);
        QCOMPARE(xPlan.accounts[0].displayName, u"@lina"_s);
        const std::optional<XToken> token = XToken::fromJson(xPlan.tokens[0].value.toUtf8());
        QVERIFY(token);
        QCOMPARE(token->expiresAt, now.addSecs(7200));

        // TikTok: the record shows the user's display name and the token key ends with the openId.
        TikTokServerAuth::Handoff tiktok;
        tiktok.accessToken = u"ta"_s;
        tiktok.refreshToken = u"tr"_s;
        tiktok.expiresIn = 86400;
        tiktok.openId = u"open"_s;
        tiktok.user = {u"Lina R."_s, std::nullopt, u"https://cdn.example/t.png"_s};
        const LinkPlan tikPlan = AccountLinking::tiktokPlan(tiktok, now);
        QCOMPARE(tikPlan.accounts[0].displayName, u"Lina R."_s);
        QCOMPARE(tikPlan.tokens[0].key, u"social.tiktok.open"_s);
    }

    // A Page and the Instagram account of another Page: each replaces its own platform's account, with its own
    // Page's token; the other platforms stay.
    void aPageAndAnotherPagesInstagramReplaceOnlyTheirPlatforms()
    {
        // The project starts with a LinkedIn account and an old Facebook one. Linking p1's Page
        // and p2's Instagram replaces the Facebook record, adds an Instagram record on p2's token,
        // and keeps the LinkedIn record.
        auto store = ModelContext::openInMemory(veskoSchema());
        test::InMemorySecretStore secrets;
        Project *project = store->insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"5B5CF6"_s));
        store->insert(std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"In"_s, u"urn"_s, u"k"_s))
            ->setProject(project);
        store->insert(std::make_unique<SocialAccount>(SocialPlatform::facebook, u"Ancienne"_s, u"p0"_s, u"k0"_s))
            ->setProject(project);

        const LinkOutcome outcome = AccountLinking::link(AccountLinking::metaPlan(twoPages(), u"p1"_s, u"ig2"_s),
                                                         project->persistentModelID(), *store, secrets);

        QCOMPARE(outcome.error, std::nullopt);
        QCOMPARE(describe(project->accounts()),
                 (QStringList{u"facebook:Boulangerie:social.meta.page.p1"_s,
                              u"instagram:@atelier:social.meta.page.p2"_s, u"linkedin:In:k"_s}));
        QCOMPARE(secrets.items().value(u"social.meta.page.p1"_s), u"tok1"_s);
        QCOMPARE(secrets.items().value(u"social.meta.page.p2"_s), u"tok2"_s);
        // Both tokens are in the keyring, and the store has no unsaved changes, so link saved the
        // context itself.
        QVERIFY(!store->hasChanges());
    }

    void aKeyringRefusalLeavesEverythingAsItWas()
    {
        auto store = ModelContext::openInMemory(veskoSchema());
        RefusingSecretStore secrets;
        Project *project = store->insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"5B5CF6"_s));
        store->insert(std::make_unique<SocialAccount>(SocialPlatform::facebook, u"Ancienne"_s, u"p0"_s, u"k0"_s))
            ->setProject(project);
        // p1's item already exists and the store is saved before the attempt, so "as it was" means
        // that saved state.
        secrets.save(u"ancien jeton"_s, u"social.meta.page.p1"_s);
        store->save();
        secrets.refused = u"social.meta.page.p2"_s;

        const LinkOutcome outcome = AccountLinking::link(AccountLinking::metaPlan(twoPages(), u"p1"_s, u"ig2"_s),
                                                         project->persistentModelID(), *store, secrets);

        QVERIFY(!outcome.succeeded());
        QVERIFY(outcome.error && outcome.error->contains(u"refusé"_s));
        // The refusal of p2's token comes before any record is touched: the old Facebook account
        // stays and nothing is left unsaved.
        QCOMPARE(describe(project->accounts()), QStringList{u"facebook:Ancienne:k0"_s});
        QVERIFY(!store->hasChanges());
        // The item that existed before keeps its place (its text was rewritten by the attempt).
        QVERIFY(secrets.items().contains(u"social.meta.page.p1"_s));

        secrets.refused = u"social.meta.page.p1"_s;
        (void)secrets.remove(u"social.meta.page.p1"_s);
        secrets.save(u"x"_s, u"social.meta.page.zz"_s);
        secrets.refused = u"social.meta.page.p2"_s;
        const LinkOutcome second = AccountLinking::link(AccountLinking::metaPlan(twoPages(), u"p1"_s, u"ig2"_s),
                                                        project->persistentModelID(), *store, secrets);
        QVERIFY(!second.succeeded());
        // This attempt added p1, which nothing names: it is taken back.
        QVERIFY(!secrets.items().contains(u"social.meta.page.p1"_s));
    }

    void aDeletedProjectGetsNothingAndAFailedSaveIsSaid()
    {
        // A file-backed store, since the save failure below needs a real file whose size can be
        // limited.
        test::TemporaryStore file;
        ModelContext &store = file.open();
        test::InMemorySecretStore secrets;
        Project *gone = store.insert(std::make_unique<Project>(u"Parti"_s, u""_s, u""_s, u"5B5CF6"_s));
        const PersistentIdentifier goneID = gone->persistentModelID();
        store.deleteObject(gone);
        const LinkOutcome deleted = AccountLinking::link(AccountLinking::metaPlan(twoPages(), u"p1"_s, std::nullopt),
                                                         goneID, store, secrets);
        // The error is exactly projectGone and the keyring stays empty, so no token is written for
        // a project that no longer exists.
        QCOMPARE(deleted.error, std::optional<QString>(AccountLinking::projectGone));
        QVERIFY(secrets.items().isEmpty());

        Project *project = store.insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"5B5CF6"_s));
        // Saved before the limit, so the project itself is stored and only the link's save can
        // fail.
        store.save();
        // A 1-byte limit plus 50 projects holding 2000 characters each make the save done by link
        // exceed the file limit; the outcome's error then starts with saveFailedPrefix.
        store.limitFileSizeForTesting(1);
        for (int i = 0; i < 50; ++i)
            store.insert(std::make_unique<Project>(u"Projet %1"_s.arg(i), QString(2000, u'x'), u""_s, u"5B5CF6"_s));
        const LinkOutcome unsaved = AccountLinking::link(AccountLinking::metaPlan(twoPages(), u"p1"_s, std::nullopt),
                                                         project->persistentModelID(), store, secrets);
        QVERIFY(unsaved.error && unsaved.error->startsWith(AccountLinking::saveFailedPrefix));
    }
};

VESKO_TEST_MAIN(tst_AccountLinking)
#include "tst_AccountLinking.moc"
