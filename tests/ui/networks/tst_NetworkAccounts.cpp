// Reusing and removing connected accounts: which accounts are offered, what a reuse copies and replaces, and what an
// unlink removes from the keyring and asks of the cloud, in every combination of a shared token and a twin.
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishingCollaborators.h"
#include "ui/networks/NetworkAccounts.h"

#include "support/InMemorySecretStore.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

class RecordingCloud : public CloudPublishing {
public:
    bool isActive() const override { return true; }
    QCoro::Task<> syncAll(ModelContext &) override { co_return; }
    QCoro::Task<> removeConnection(SocialPlatform platform, QString externalID, QString) override
    {
        removed.append(rawValue(platform) + u'|' + externalID);
        co_return;
    }
    QStringList removed;
};

SocialAccount *addAccount(ModelContext &store, Project *project, SocialPlatform platform, const QString &id,
                          const QString &tokenKey, const QString &name = u"Compte"_s)
{
    SocialAccount *account = store.insert(std::make_unique<SocialAccount>(platform, name, id, tokenKey));
    account->setProject(project);
    return account;
}

QStringList names(const QList<SocialAccount *> &accounts)
{
    QStringList out;
    for (const SocialAccount *a : accounts)
        out.append(a->displayName());
    return out;
}

} // namespace

class tst_NetworkAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linkableAccountsKeepTheOldestCopyOfEachIdentity()
    {
        auto store = ModelContext::openInMemory(veskoSchema());
        Project *mine = store->insert(std::make_unique<Project>(u"Mien"_s, u""_s, u""_s, u"5B5CF6"_s));
        Project *other = store->insert(std::make_unique<Project>(u"Autre"_s, u""_s, u""_s, u"5B5CF6"_s));
        Project *third = store->insert(std::make_unique<Project>(u"Troisième"_s, u""_s, u""_s, u"5B5CF6"_s));
        addAccount(*store, mine, SocialPlatform::x, u"x1"_s, u"social.x.x1"_s, u"Mon X"_s);
        addAccount(*store, other, SocialPlatform::facebook, u"p1"_s, u"k1"_s, u"Page ancienne"_s);
        addAccount(*store, third, SocialPlatform::facebook, u"p1"_s, u"k1"_s, u"Page copie"_s);
        addAccount(*store, other, SocialPlatform::x, u"x1"_s, u"social.x.x1"_s, u"X déjà à moi"_s);
        addAccount(*store, third, SocialPlatform::linkedin, u"li"_s, u"k2"_s, u"LinkedIn"_s);
        // Same external id on another platform is another identity.
        addAccount(*store, third, SocialPlatform::instagram, u"p1"_s, u"k1"_s, u"@insta"_s);

        const QList<SocialAccount *> linkable = NetworkAccounts::linkableAccounts(
            NetworkAccounts::allByConnectionDate(*store), *mine);
        QCOMPARE(names(linkable), (QStringList{u"Page ancienne"_s, u"LinkedIn"_s, u"@insta"_s}));

        Project *empty = store->insert(std::make_unique<Project>(u"Vide"_s, u""_s, u""_s, u"5B5CF6"_s));
        QCOMPARE(NetworkAccounts::linkableAccounts({}, *empty).size(), 0);
        QCOMPARE(NetworkAccounts::linkableAccounts(mine->accounts(), *mine).size(), 0);
    }

    void linkAccountReplacesOnlyThatPlatformAndCopiesTheRecord()
    {
        auto store = ModelContext::openInMemory(veskoSchema());
        Project *mine = store->insert(std::make_unique<Project>(u"Mien"_s, u""_s, u""_s, u"5B5CF6"_s));
        Project *other = store->insert(std::make_unique<Project>(u"Autre"_s, u""_s, u""_s, u"5B5CF6"_s));
        addAccount(*store, mine, SocialPlatform::facebook, u"page"_s, u"social.meta.page.page"_s, u"Ma Page"_s);
        addAccount(*store, mine, SocialPlatform::instagram, u"old"_s, u"social.meta.page.page"_s, u"@ancien"_s);
        SocialAccount *reused = addAccount(*store, other, SocialPlatform::instagram, u"ig2"_s, u"social.meta.page.p2"_s,
                                           u"@nouveau"_s);
        reused->setAvatarURL(QUrl(u"https://cdn.example/a.png"_s));
        reused->setLinkedPageID(u"p2"_s);

        QCOMPARE(NetworkAccounts::linkAccount(*reused, *mine, *store), QString());

        QCOMPARE(mine->accounts().size(), 2);
        const SocialAccount *copy = nullptr;
        for (const SocialAccount *a : mine->accounts()) {
            if (a->platform() == SocialPlatform::instagram)
                copy = a;
            else
                QCOMPARE(a->displayName(), u"Ma Page"_s);
        }
        QVERIFY(copy);
        QVERIFY(copy != reused);
        QCOMPARE(copy->displayName(), u"@nouveau"_s);
        QCOMPARE(copy->externalID(), u"ig2"_s);
        QCOMPARE(copy->keychainTokenKey(), u"social.meta.page.p2"_s);
        QCOMPARE(copy->avatarURL(), std::optional<QUrl>(QUrl(u"https://cdn.example/a.png"_s)));
        QCOMPARE(copy->linkedPageID(), std::optional<QString>(u"p2"_s));
        QVERIFY(!copy->cloudSyncedAt());
        QCOMPARE(reused->project(), other);
        QVERIFY(!store->hasChanges());
    }

    void unlinkAccount_data()
    {
        QTest::addColumn<bool>("sharedKey");
        QTest::addColumn<bool>("twin");
        QTest::addColumn<bool>("itemKept");
        QTest::addColumn<bool>("removalSent");
        QTest::newRow("alone") << false << false << false << true;
        QTest::newRow("token shared, other identity") << true << false << true << true;
        QTest::newRow("twin with its own token") << false << true << false << false;
        QTest::newRow("twin sharing the token") << true << true << true << false;
    }
    void unlinkAccount()
    {
        QFETCH(bool, sharedKey);
        QFETCH(bool, twin);
        QFETCH(bool, itemKept);
        QFETCH(bool, removalSent);
        auto store = ModelContext::openInMemory(veskoSchema());
        test::InMemorySecretStore secrets;
        RecordingCloud cloud;
        Project *mine = store->insert(std::make_unique<Project>(u"Mien"_s, u""_s, u""_s, u"5B5CF6"_s));
        Project *other = store->insert(std::make_unique<Project>(u"Autre"_s, u""_s, u""_s, u"5B5CF6"_s));
        SocialAccount *account = addAccount(*store, mine, SocialPlatform::linkedin, u"m1"_s, u"social.linkedin.m1"_s);
        addAccount(*store, other, SocialPlatform::linkedin, twin ? u"m1"_s : u"m2"_s,
                   sharedKey ? u"social.linkedin.m1"_s : u"social.linkedin.m2"_s);
        secrets.save(u"jeton"_s, u"social.linkedin.m1"_s);
        store->save();

        const NetworkAccounts::Unlinked outcome = NetworkAccounts::unlinkAccount(account, *store, secrets, &cloud);

        QVERIFY(outcome.deleted);
        QCOMPARE(outcome.errors, QStringList());
        QVERIFY(mine->accounts().isEmpty());
        QVERIFY(!store->hasChanges());
        QCOMPARE(secrets.items().contains(u"social.linkedin.m1"_s), itemKept);
        QCOMPARE(cloud.removed, removalSent ? QStringList{u"linkedin|m1"_s} : QStringList());
    }

    void aRefusedRemovalIsReportedAndAFailedSaveKeepsTheToken()
    {
        test::TemporaryStore file;
        ModelContext &store = file.open();
        test::InMemorySecretStore secrets;
        Project *mine = store.insert(std::make_unique<Project>(u"Mien"_s, u""_s, u""_s, u"5B5CF6"_s));
        SocialAccount *first = addAccount(store, mine, SocialPlatform::x, u"x1"_s, u"social.x.x1"_s);
        SocialAccount *second = addAccount(store, mine, SocialPlatform::tiktok, u"t1"_s, u"social.tiktok.t1"_s);
        secrets.save(u"a"_s, u"social.x.x1"_s);
        secrets.save(u"b"_s, u"social.tiktok.t1"_s);
        store.save();

        secrets.setRemoveFailure(KeychainError(-1, u"trousseau verrouillé"_s));
        NetworkAccounts::Unlinked outcome = NetworkAccounts::unlinkAccount(first, store, secrets, nullptr);
        QVERIFY(outcome.deleted);
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY(outcome.errors.first().startsWith(u"Un jeton de connexion n'a pas pu être retiré du trousseau : "_s));
        secrets.setRemoveFailure(std::nullopt);

        // The save that carries the deletion fails as a whole: other pending changes no longer fit in the file.
        store.limitFileSizeForTesting(1);
        for (int i = 0; i < 50; ++i)
            store.insert(std::make_unique<Project>(u"Projet %1"_s.arg(i), QString(2000, u'x'), u""_s, u"5B5CF6"_s));
        outcome = NetworkAccounts::unlinkAccount(second, store, secrets, nullptr);
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY(outcome.errors.first().startsWith(u"La déconnexion n'a pas pu être enregistrée : "_s));
        QVERIFY(secrets.items().contains(u"social.tiktok.t1"_s));
    }
};

VESKO_TEST_MAIN(tst_NetworkAccounts)
#include "tst_NetworkAccounts.moc"
