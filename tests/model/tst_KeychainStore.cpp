// Runs against the real Secret Service of the session: `./dev test` starts a private D-Bus session with an unlocked
// gnome-keyring whose "login" keyring is the default. Without it every test here fails; none is skipped.
#include "model/KeychainStore.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cstdio>

#include <libsecret/secret.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// The schema the store writes with, to look at its items from outside.
const SecretSchema kSchema = {
    "com.orvane7716.vesko.Secret",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Every run writes under its own accounts, so a rerun in the same keyring starts clean.
const QString kPrefix = u"test.%1."_s.arg(QUuid::createUuid().toString(QUuid::Id128));
// Every key used by these tests goes through here, so their items are kept apart from real ones
// and from the items of earlier runs.
QString account(const QString &name)
{
    return kPrefix + name;
}

// The number of items of this service and account, locked ones included.
int itemCount(const QString &service, const QString &key)
{
    GError *error = nullptr;
    // The attributes match the ones the store writes: the service name and the account key.
    GHashTable *attributes = secret_attributes_build(&kSchema, "service", service.toUtf8().constData(), "account",
                                                     key.toUtf8().constData(), nullptr);
    // SECRET_SEARCH_ALL returns every matching item rather than just the first, so a duplicate
    // shows up as a count above one; a null service makes libsecret use the default service.
    GList *items = secret_service_search_sync(nullptr, &kSchema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        qWarning("search failed: %s", error->message);
        g_error_free(error);
        // -1 on failure, which no count comparison in these tests accepts.
        return -1;
    }
    const int n = int(g_list_length(items));
    // The list holds a reference to each item, and each reference is released along with the list.
    g_list_free_full(items, g_object_unref);
    return n;
}

// Stores raw bytes under the store's attributes, bypassing its UTF-8 encoding, into the given keyring.
bool storeRaw(const QString &service, const QString &key, const QByteArray &bytes,
              const char *keyring = SECRET_COLLECTION_DEFAULT)
{
    // The value carries the bytes as given, with no UTF-8 check, which the invalid-text test
    // relies on.
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError *error = nullptr;
    // The keyring argument is either the default alias or a collection's D-Bus path. The item is
    // labelled "raw" and keyed by the same two attributes as the store's items.
    const gboolean ok = secret_password_store_binary_sync(&kSchema, keyring, "raw", value, nullptr, &error, "service",
                                                          service.toUtf8().constData(), "account",
                                                          key.toUtf8().constData(), nullptr);
    secret_value_unref(value);
    // The error text is dropped; the caller only learns the outcome through the returned flag.
    if (error)
        g_error_free(error);
    return ok;
}

SecretCollection *defaultCollection()
{
    // Connects without loading collections, then resolves the "default" alias to its collection.
    // The caller owns the returned reference, and null means there is no service or no default
    // keyring.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    SecretCollection *collection = service ? secret_collection_for_alias_sync(service, "default",
                                                                              SECRET_COLLECTION_NONE, nullptr, nullptr)
                                           : nullptr;
    if (service)
        g_object_unref(service);
    return collection;
}

bool lockDefaultKeyring()
{
    SecretCollection *collection = defaultCollection();
    if (!collection)
        return false;
    GList *objects = g_list_append(nullptr, collection);
    // The call returns how many of the listed objects it locked; with one object in the list, only
    // 1 means the keyring is now locked.
    const gint locked = secret_service_lock_sync(nullptr, objects, nullptr, nullptr, nullptr);
    g_list_free(objects);
    g_object_unref(collection);
    return locked == 1;
}

// Calls a method of gnome-keyring's own interface, which takes a keyring password without a prompt: its arguments
// are the given one, then the password. The reply, or nothing on failure.
GVariant *callWithPassword(const char *method, GVariant *argument, const QByteArray &password,
                           const GVariantType *replyType)
{
    // Takes ownership of the floating argument, so it is released at the end whether or not the
    // call was made.
    g_variant_ref_sink(argument);
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Opens a "plain" session with no encryption, so the password can travel as raw bytes in the
    // secret structure below.
    GVariant *session = bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                          "org.freedesktop.Secret.Service", "OpenSession",
                                                          g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                                          G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                          nullptr)
                            : nullptr;
    GVariant *reply = nullptr;
    if (session) {
        GVariant *output = nullptr;
        const char *sessionPath = nullptr;
        // sessionPath points into the session reply, so that reply is released only after the
        // second call has used the path.
        g_variant_get(session, "(v&o)", &output, &sessionPath);
        // The secret holds the session path, empty parameters, the password bytes and a content
        // type, which is the structure the Secret Service expects.
        GVariant *secret = g_variant_new(
            "(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), gsize(password.size()), 1),
            "text/plain");
        GVariant *arguments[] = {argument, secret};
        // The tuple holds the caller's argument followed by the secret; a null replyType accepts
        // any reply.
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", method,
                                            g_variant_new_tuple(arguments, 2), replyType, G_DBUS_CALL_FLAGS_NONE, -1,
                                            nullptr, nullptr);
        g_variant_unref(output);
        g_variant_unref(session);
    }
    g_variant_unref(argument);
    if (bus)
        g_object_unref(bus);
    // The caller must release the reply.
    return reply;
}

bool unlockDefaultKeyring(const QByteArray &password)
{
    SecretCollection *collection = defaultCollection();
    if (!collection)
        return false;
    // The collection's D-Bus path is read from its proxy and passed as the argument; any reply
    // counts as success.
    GVariant *reply = callWithPassword(
        "UnlockWithMasterPassword", g_variant_new_object_path(g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection))),
        password, nullptr);
    g_object_unref(collection);
    if (reply)
        g_variant_unref(reply);
    return reply != nullptr;
}

// A second, unlocked keyring beside the default one; its D-Bus path, or empty on failure.
QByteArray createKeyring(const char *label)
{
    GVariantBuilder properties;
    // The only property set is the label, under the Secret Service's collection label key.
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label", g_variant_new_string(label));
    // The new keyring's password is fixed here; the test deletes the keyring through deleteKeyring
    // and never needs the password again.
    GVariant *reply = callWithPassword("CreateWithMasterPassword", g_variant_builder_end(&properties), "second",
                                       G_VARIANT_TYPE("(o)"));
    if (!reply)
        return {};
    const char *path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // The path borrows from the reply, so it is copied before the reply is released.
    const QByteArray out(path);
    g_variant_unref(reply);
    return out;
}

// Deletes a keyring made by createKeyring; gnome-keyring asks no confirmation for it.
bool deleteKeyring(const QByteArray &path)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant *reply = bus ? g_dbus_connection_call_sync(
                          bus, "org.freedesktop.secrets", path.constData(), "org.freedesktop.Secret.Collection",
                          "Delete", nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)
                          : nullptr;
    bool deleted = false;
    if (reply) {
        const char *prompt = nullptr;
        g_variant_get(reply, "(&o)", &prompt);
        // A prompt path of "/" means no prompt was needed and the deletion is already done; any
        // other path counts as failure.
        deleted = qstrcmp(prompt, "/") == 0;
        g_variant_unref(reply);
    }
    if (bus)
        g_object_unref(bus);
    return deleted;
}

// In a child process: what one operation of the store gives there, as one line.
int childMain(const char *operation)
{
    // The child is a separate process, so kPrefix is generated afresh there and its key matches
    // none of the parent's items.
    KeychainStore store(KeychainStore::applicationService);
    try {
        if (qstrcmp(operation, "save") == 0) {
            store.save(u"x"_s, kPrefix + u"child"_s);
            std::puts("saved");
        } else if (qstrcmp(operation, "remove") == 0) {
            const SecretRemoval removal = store.remove(kPrefix + u"child"_s);
            // A failed removal is reported through SecretRemoval rather than an exception, so its
            // message is printed here.
            std::puts(removal.succeeded() ? "removed" : removal.failureMessage().toUtf8().constData());
        } else {
            const auto value = store.read(kPrefix + u"child"_s);
            std::puts(value ? "read" : "nothing");
        }
    } catch (const KeychainError &e) {
        std::puts(e.message().toUtf8().constData());
    }
    // The child always exits with 0; the parent judges the result only by the printed line.
    return 0;
}

} // namespace

class tst_KeychainStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void missingKeyReadsNothing();
    void saveReplaceReadDelete();
    void textsReadBackUnchanged_data();
    void textsReadBackUnchanged();
    void invalidUtf8ReadsWithReplacement();
    void storesOfOneServiceShareItems();
    void saveReplacesItemOfAnotherKeyring();
    void lockedKeyringIsAnError();
    void unavailableKeyringIsAnError_data();
    void unavailableKeyringIsAnError();
    void errorText_data();
    void errorText();

private:
    // Shared by most tests; tests that need a second store create one locally.
    KeychainStore m_store{KeychainStore::applicationService};
};

void tst_KeychainStore::initTestCase()
{
    try {
        // A round trip on a probe key. Any KeychainError becomes one clear failure, and because
        // initTestCase failed, QTest then runs none of the other test functions.
        m_store.save(u"ok"_s, account(u"probe"_s));
        QCOMPARE(m_store.read(account(u"probe"_s)), std::optional<QString>(u"ok"_s));
        QVERIFY(m_store.remove(account(u"probe"_s)).succeeded());
    } catch (const KeychainError &e) {
        QFAIL(qPrintable(u"No usable keyring in this session (run through ./dev test): "_s + e.message()));
    }
}

void tst_KeychainStore::missingKeyReadsNothing()
{
    const QString key = account(u"never"_s);
    // A key that was never saved reads as nullopt, not as an empty string or an error.
    QCOMPARE(m_store.read(key), std::nullopt);
    // Nothing to remove is a success.
    const SecretRemoval removal = m_store.remove(key);
    QVERIFY(removal.succeeded());
    QCOMPARE(removal.failureMessage(), QString());
    QCOMPARE(m_store.read(key), std::nullopt);
}

void tst_KeychainStore::saveReplaceReadDelete()
{
    const QString key = account(u"ai.apikey.claude"_s);
    m_store.save(u"sk-first"_s, key);
    QCOMPARE(m_store.read(key), std::optional<QString>(u"sk-first"_s));
    m_store.save(u"sk-second"_s, key);
    QCOMPARE(m_store.read(key), std::optional<QString>(u"sk-second"_s));
    // Exactly one item exists after two saves, so the second save replaced the first item instead
    // of adding one.
    QCOMPARE(itemCount(m_store.service(), key), 1);
    QVERIFY(m_store.remove(key).succeeded());
    QCOMPARE(m_store.read(key), std::nullopt);
    // Removal deletes the item itself, not just its value.
    QCOMPARE(itemCount(m_store.service(), key), 0);
}

void tst_KeychainStore::textsReadBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << u""_s;
    // Multi-line text with quotes must come back with no escaping and no changed line endings.
    QTest::newRow("JSON session on lines") << u"{\n  \"access_token\": \"a.b.c\",\n  \"expires_at\": 1767225600\n}"_s;
    // Accented letters, guillemets, an emoji sequence with a skin tone and zero-width joiner, and
    // a no-break space.
    QTest::newRow("accents and emoji") << u"clé « secrète » 👩🏽‍💻 \u00a0"_s;
    QTest::newRow("control characters") << u"a\u0001\tb\r\n"_s;
    // 65,536 characters, to cover a large value.
    QTest::newRow("64 KiB") << QString(65536, u'k');
}

void tst_KeychainStore::textsReadBackUnchanged()
{
    QFETCH(QString, text);
    // Each data row uses its own key, named after its tag, so rows never see each other's items.
    const QString key = account(QString::fromLatin1(QTest::currentDataTag()));
    m_store.save(text, key);
    const std::optional<QString> back = m_store.read(key);
    QVERIFY(back.has_value()); // the empty text is an item, not nothing
    QCOMPARE(*back, text);
    // Removed within the test, so the next row starts without this item.
    QVERIFY(m_store.remove(key).succeeded());
}

void tst_KeychainStore::invalidUtf8ReadsWithReplacement()
{
    const QString key = account(u"latin1"_s);
    // Stores bytes that are not valid UTF-8 under the store's own attributes.
    QVERIFY(storeRaw(m_store.service(), key, "caf\xe9 \xff"_ba));
    // Each invalid byte reads back as U+FFFD instead of failing the read.
    QCOMPARE(m_store.read(key), std::optional<QString>(u"caf\ufffd \ufffd"_s));
    QVERIFY(m_store.remove(key).succeeded());
}

void tst_KeychainStore::storesOfOneServiceShareItems()
{
    KeychainStore other(KeychainStore::applicationService);
    // A store for another service name, showing that the service is part of each item's identity.
    KeychainStore foreign(u"com.example.other"_s);
    const QString key = account(u"social.x.42"_s);
    m_store.save(u"token"_s, key);
    // A second store of the same service sees the item the first one saved.
    QCOMPARE(other.read(key), std::optional<QString>(u"token"_s));
    QCOMPARE(foreign.read(key), std::nullopt);
    // Saving under the same account for another service creates a separate item and leaves this
    // service's value alone.
    foreign.save(u"theirs"_s, key);
    QCOMPARE(m_store.read(key), std::optional<QString>(u"token"_s));
    QVERIFY(other.remove(key).succeeded());
    // A removal through one store is seen by the other store of the same service, while the other
    // service's item stays.
    QCOMPARE(m_store.read(key), std::nullopt);
    QCOMPARE(foreign.read(key), std::optional<QString>(u"theirs"_s));
    QVERIFY(foreign.remove(key).succeeded());
}

void tst_KeychainStore::saveReplacesItemOfAnotherKeyring()
{
    // An item saved before the user made another keyring the default one: saving again must replace it, not add a
    // second item in the new default that reads could miss.
    const QByteArray other = createKeyring("Vesko test second keyring");
    QVERIFY(!other.isEmpty());
    const QString key = account(u"account.session"_s);
    // The old item goes into the second keyring, not the default one.
    const bool stored = storeRaw(m_store.service(), key, "old", other.constData());
    std::optional<KeychainError> failure;
    try {
        m_store.save(u"new"_s, key);
    } catch (const KeychainError &e) {
        failure = e;
    }
    // Every outcome is recorded before any check runs, so the extra keyring is deleted below even
    // when a later check would end the test early.
    const int count = itemCount(m_store.service(), key);
    const std::optional<QString> back = m_store.read(key);
    const bool removed = m_store.remove(key).succeeded();
    const int left = itemCount(m_store.service(), key);
    QVERIFY(deleteKeyring(other));
    QVERIFY(stored);
    QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
    // A single item in total means the save replaced the item held in the second keyring.
    QCOMPARE(count, 1);
    QCOMPARE(back, std::optional<QString>(u"new"_s));
    QVERIFY(removed);
    QCOMPARE(left, 0);
}

void tst_KeychainStore::lockedKeyringIsAnError()
{
    // This password unlocks the default keyring again after the test has locked it.
    const QByteArray password = qgetenv("VESKO_TEST_KEYRING_PASSWORD");
    QVERIFY2(!password.isEmpty(), "VESKO_TEST_KEYRING_PASSWORD is not set: run through ./dev test");
    const QString key = account(u"supabase.session"_s);
    m_store.save(u"{}"_s, key);
    QVERIFY(lockDefaultKeyring());
    // Returns true only when the operation throws a KeychainError whose message starts with the
    // locked-keyring text; if nothing is thrown, it returns false.
    auto expectLocked = [](const std::function<void()> &operation) {
        try {
            operation();
        } catch (const KeychainError &e) {
            return e.message().startsWith(u"Erreur Keychain : le trousseau de clés est verrouillé"_s);
        }
        return false;
    };
    // A locked item must not pass for a missing one: callers would take a signed-in user as signed out.
    const bool readRefused = expectLocked([&] { m_store.read(key); });
    const bool saveRefused = expectLocked([&] { m_store.save(u"new"_s, account(u"other"_s)); });
    // Both creating a new item and replacing the existing one are tried while the keyring is
    // locked.
    const bool replaceRefused = expectLocked([&] { m_store.save(u"new"_s, key); });
    // Removing a locked item leaves it there: that must not read as done, or a sign-out would come undone.
    const SecretRemoval lockedRemoval = m_store.remove(key);
    // The keyring is unlocked before any check, so a failing check cannot leave it locked for the
    // tests that follow.
    QVERIFY(unlockDefaultKeyring(password));
    QVERIFY(readRefused);
    QVERIFY(saveRefused);
    QVERIFY(replaceRefused);
    QVERIFY(!lockedRemoval.succeeded());
    QVERIFY2(lockedRemoval.failureMessage().startsWith(u"Erreur Keychain : le trousseau de clés est verrouillé"_s),
             qPrintable(lockedRemoval.failureMessage()));
    // Neither the refused replacement nor removing while locked changed anything.
    QCOMPARE(m_store.read(key), std::optional<QString>(u"{}"_s));
    // The refused save under a new key left no item behind.
    QCOMPARE(m_store.read(account(u"other"_s)), std::nullopt);
    QVERIFY(m_store.remove(key).succeeded());
}

void tst_KeychainStore::unavailableKeyringIsAnError_data()
{
    QTest::addColumn<bool>("ownSession");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    // The expected message prefix when no session bus can be reached.
    const QString unreachable = u"Erreur Keychain : aucun trousseau de clés n'est joignable"_s;
    QTest::newRow("no session bus, read") << false << u"read"_s << unreachable;
    QTest::newRow("no session bus, save") << false << u"save"_s << unreachable;
    QTest::newRow("no session bus, remove") << false << u"remove"_s << unreachable;
    // A fresh session: the Secret Service starts on demand but finds no keyring and cannot ask to create one.
    QTest::newRow("no default keyring, save")
        << true << u"save"_s << u"Erreur Keychain : aucun trousseau de clés par défaut n'existe"_s;
}

void tst_KeychainStore::unavailableKeyringIsAnError()
{
    QFETCH(bool, ownSession);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    // A temporary home with its own data, config and runtime directories keeps the child away from
    // the user's keyrings.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(u"run"_s));
    // The runtime directory is made owner-only, the mode the XDG base directory specification
    // requires for it.
    QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
    // With no keyring control socket and empty display variables, the child has no running keyring
    // daemon to reach and no screen to prompt on.
    env.remove(u"GNOME_KEYRING_CONTROL"_s);
    env.insert(u"DISPLAY"_s, QString());
    env.insert(u"WAYLAND_DISPLAY"_s, QString());
    QProcess child;
    child.setProcessEnvironment(env);
    const QStringList args{u"--child"_s, operation};
    if (ownSession) {
        // dbus-run-session gives the child a fresh private session bus, where the Secret Service
        // starts on demand and finds no keyring.
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        // QProcessEnvironment is a value, so the environment is set on the process again after
        // each change.
        child.setProcessEnvironment(env);
        child.start(u"dbus-run-session"_s, QStringList{u"--"_s, QCoreApplication::applicationFilePath()} + args);
    } else {
        // Points the bus address at a socket that does not exist, so every connection attempt
        // fails.
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), args);
    }
    // Waits up to 60 seconds; a timeout fails with QProcess's error text.
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // The child prints one line, which must start with the expected message; stderr is added to
    // the failure text.
    QVERIFY2(out.startsWith(expected), qPrintable(out + u" | "_s + QString::fromUtf8(child.readAllStandardError())));
}

void tst_KeychainStore::errorText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("systemMessage");
    QTest::addColumn<QString>("expected");
    // With a system message, the text is the prefix followed by that message, and the status code
    // is not shown.
    QTest::newRow("system message") << 2 << u"Cannot create an item in a locked collection"_s
                                    << u"Erreur Keychain : Cannot create an item in a locked collection"_s;
    // Without a message, the numeric status is shown instead, including its negative sign.
    QTest::newRow("no message, negative") << -25300 << QString() << u"Erreur Keychain : code -25300"_s;
}

void tst_KeychainStore::errorText()
{
    QFETCH(int, status);
    QFETCH(QString, systemMessage);
    QFETCH(QString, expected);
    QCOMPARE(KeychainStore::KeychainError(status, systemMessage).message(), expected);
}

int main(int argc, char **argv)
{
    // The child mode is handled before any Qt application or test setup, so the child only runs
    // one store operation and prints its result.
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argv[2]);
    vesko::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    tst_KeychainStore test;
    // argv is passed on so that QTest's command-line options still apply.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeychainStore.moc"
