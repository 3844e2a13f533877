// The account items' store: a removal the keyring refused is remembered across launches, reads as gone, and is
// made again at the next retry; saving the key again forgets it.
#include "backend/RetryingSecretStore.h"
#include "model/KeychainError.h"
#include "model/Settings.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_RetryingSecretStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedRemovalIsRetriedAtTheNextLaunch();
    void savingAgainForgetsThePendingRemoval();
};

void tst_RetryingSecretStore::refusedRemovalIsRetriedAtTheNextLaunch()
{
    TemporarySettings file;
    InMemorySecretStore keyring;
    const QString key = u"account.session"_s;
    keyring.save(u"{\"id\":\"1\"}"_s, key);
    keyring.save(u"kept"_s, u"other"_s);
    {
        Settings settings(file.settings());
        RetryingSecretStore store(keyring, settings);
        QVERIFY(store.remove(u"never-there"_s).succeeded());
        QCOMPARE(store.failedRemovals(), 0u);

        keyring.setRemoveFailure(KeychainError(2, u"le trousseau de clés est verrouillé"_s));
        const SecretRemoval removal = store.remove(key);
        QVERIFY(!removal.succeeded());
        QCOMPARE(removal.failureMessage(), u"Erreur Keychain : le trousseau de clés est verrouillé"_s);
        QCOMPARE(store.failedRemovals(), 1u);
        QCOMPARE(store.lastFailure(), removal.failureMessage());
        QVERIFY(keyring.items().contains(key));
        // Gone for every reader from now on, other items untouched.
        QCOMPARE(store.read(key), std::nullopt);
        QCOMPARE(store.read(u"other"_s), std::optional<QString>(u"kept"_s));
        QCOMPARE(store.pendingRemovals(), QStringList{key});
    }

    // The next launch, the keyring still refusing: the item stays pending and still reads as gone.
    QSettings reopened(file.fileName(), QSettings::IniFormat);
    Settings settings(reopened);
    RetryingSecretStore store(keyring, settings);
    store.retryPendingRemovals();
    QCOMPARE(store.pendingRemovals(), QStringList{key});
    QCOMPARE(store.read(key), std::nullopt);
    QCOMPARE(store.failedRemovals(), 0u);

    keyring.setRemoveFailure(std::nullopt);
    store.retryPendingRemovals();
    QVERIFY(!keyring.items().contains(key));
    QVERIFY(store.pendingRemovals().isEmpty());
    QVERIFY(!settings.contains(RetryingSecretStore::pendingRemovalsKey));
    QCOMPARE(keyring.items().value(u"other"_s), u"kept"_s);
}

void tst_RetryingSecretStore::savingAgainForgetsThePendingRemoval()
{
    TemporarySettings file;
    Settings settings(file.settings());
    InMemorySecretStore keyring;
    RetryingSecretStore store(keyring, settings);
    keyring.save(u"old"_s, u"a"_s);
    keyring.save(u"old"_s, u"b"_s);
    keyring.setRemoveFailure(KeychainError(2));
    QVERIFY(!store.remove(u"a"_s).succeeded());
    QVERIFY(!store.remove(u"b"_s).succeeded());
    QCOMPARE(store.pendingRemovals(), (QStringList{u"a"_s, u"b"_s}));

    // A new sign-in writes the item again: a retry must not delete it.
    store.save(u"new"_s, u"a"_s);
    QCOMPARE(store.read(u"a"_s), std::optional<QString>(u"new"_s));
    QCOMPARE(store.pendingRemovals(), QStringList{u"b"_s});
    keyring.setRemoveFailure(std::nullopt);
    store.retryPendingRemovals();
    QCOMPARE(keyring.items().value(u"a"_s), u"new"_s);
    QVERIFY(!keyring.items().contains(u"b"_s));

    // A save that fails leaves the removal pending.
    keyring.setRemoveFailure(KeychainError(2));
    QVERIFY(!store.remove(u"a"_s).succeeded());
    keyring.setFailure(KeychainError(2));
    QVERIFY_THROWS_EXCEPTION(KeychainError, store.save(u"newer"_s, u"a"_s));
    keyring.setFailure(std::nullopt);
    QCOMPARE(store.pendingRemovals(), QStringList{u"a"_s});
    QCOMPARE(store.read(u"a"_s), std::nullopt);
}

VESKO_TEST_MAIN(tst_RetryingSecretStore)
#include "tst_RetryingSecretStore.moc"
