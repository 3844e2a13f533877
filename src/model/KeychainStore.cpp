// libsecret and what it brings (GIO, GObject, libmount, libblkid, libselinux, libffi) are opened the first time a
// secret is read, written or removed, not when the application starts: nothing links them, so the window shows
// without loading them. Their functions are resolved together once, with the types of libsecret's own declarations.
#include "model/KeychainStore.h"

#include <QLibrary>

#include <memory>
#include <type_traits>

#include <libsecret/secret.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const SecretSchema kSchema = {
    "com.orvane7716.vesko.Secret",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The functions of libsecret (and of GIO and GObject, found through it) this store calls.
struct SecretLibrary {
    decltype(&secret_service_get_sync) serviceGetSync = nullptr;
    decltype(&secret_service_search_sync) serviceSearchSync = nullptr;
    decltype(&secret_item_get_locked) itemGetLocked = nullptr;
    decltype(&secret_item_set_secret_sync) itemSetSecretSync = nullptr;
    decltype(&secret_password_lookupv_binary_sync) passwordLookup = nullptr;
    decltype(&secret_password_storev_binary_sync) passwordStore = nullptr;
    decltype(&secret_password_clearv_sync) passwordClear = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&secret_error_get_quark) secretErrorQuark = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&g_dbus_error_quark) dbusErrorQuark = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    bool complete = false;
};

const SecretLibrary &openSecretLibrary()
{
    static const SecretLibrary opened = [] {
        SecretLibrary functions;
        // Loaded for the rest of the process: QLibrary leaves a library loaded when it goes.
        QLibrary library(u"secret-1"_s, 0);
        if (!library.load())
            return functions;
        bool all = true;
        const auto resolve = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            all = all && function;
        };
        resolve(functions.serviceGetSync, "secret_service_get_sync");
        resolve(functions.serviceSearchSync, "secret_service_search_sync");
        resolve(functions.itemGetLocked, "secret_item_get_locked");
        resolve(functions.itemSetSecretSync, "secret_item_set_secret_sync");
        resolve(functions.passwordLookup, "secret_password_lookupv_binary_sync");
        resolve(functions.passwordStore, "secret_password_storev_binary_sync");
        resolve(functions.passwordClear, "secret_password_clearv_sync");
        resolve(functions.valueNew, "secret_value_new");
        resolve(functions.valueGet, "secret_value_get");
        resolve(functions.valueUnref, "secret_value_unref");
        resolve(functions.secretErrorQuark, "secret_error_get_quark");
        resolve(functions.ioErrorQuark, "g_io_error_quark");
        resolve(functions.dbusErrorQuark, "g_dbus_error_quark");
        resolve(functions.objectUnref, "g_object_unref");
        functions.complete = all;
        return functions;
    }();
    return opened;
}

struct ErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

const QString kLocked = u"le trousseau de clés est verrouillé ; déverrouille-le puis réessaie."_s;
const QString kUnreachable =
    u"aucun trousseau de clés n'est joignable sur cet ordinateur (service Secret Service absent de la session D-Bus)."_s;
const QString kNoKeyring =
    u"aucun trousseau de clés par défaut n'existe ; crée-en un dans le gestionnaire de trousseaux."_s;
const QString kNoLibrary =
    u"aucun trousseau de clés n'est joignable sur cet ordinateur (bibliothèque libsecret introuvable)."_s;

// libsecret's functions, or a KeychainError when the library cannot be opened.
const SecretLibrary &secret()
{
    const SecretLibrary &functions = openSecretLibrary();
    if (!functions.complete)
        throw KeychainError(0, kNoLibrary);
    return functions;
}

struct TableFree {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, TableFree>;

// The item's attributes; the table points into the two arrays, which outlive it.
Attributes attributesOf(const QByteArray &service, const QByteArray &account)
{
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char *>("service"), const_cast<char *>(service.constData()));
    g_hash_table_insert(attributes.get(), const_cast<char *>("account"), const_cast<char *>(account.constData()));
    return attributes;
}

KeychainError errorFor(const GError *e)
{
    if (!e)
        return KeychainError(0, kLocked);
    const QString detail = QString::fromUtf8(e->message);
    const SecretLibrary &library = secret();
    if (e->domain == library.secretErrorQuark()) {
        if (e->code == SECRET_ERROR_IS_LOCKED)
            return KeychainError(e->code, kLocked);
        if (e->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return KeychainError(e->code, kNoKeyring);
    } else if (e->domain == library.ioErrorQuark()) {
        // A dismissed unlock prompt ends as a cancellation.
        if (e->code == G_IO_ERROR_CANCELLED)
            return KeychainError(e->code, kLocked);
        return KeychainError(e->code, kUnreachable);
    } else if (e->domain == library.dbusErrorQuark()) {
        switch (e->code) {
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
            // The default alias names no collection: there is no keyring to write into.
            return KeychainError(e->code, kNoKeyring);
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            return KeychainError(e->code, kUnreachable);
        default:
            break;
        }
    }
    return KeychainError(e->code, detail);
}

struct ItemsFree {
    void operator()(GList *items) const { g_list_free_full(items, secret().objectUnref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

// The items of this service and account in every keyring, locked ones included. With SECRET_SEARCH_UNLOCK the
// service is asked to unlock them first, which may prompt; an item the user leaves locked stays in the list.
Items searchItems(const QByteArray &service, const QByteArray &account, SecretSearchFlags flags)
{
    const SecretLibrary &library = secret();
    GError *raw = nullptr;
    SecretService *secretService = library.serviceGetSync(SECRET_SERVICE_NONE, nullptr, &raw);
    ErrorPtr error(raw);
    if (!secretService)
        throw errorFor(error.get());
    const Attributes attributes = attributesOf(service, account);
    raw = nullptr;
    Items items(library.serviceSearchSync(secretService, &kSchema, attributes.get(), flags, nullptr, &raw));
    error.reset(raw);
    library.objectUnref(secretService);
    if (error)
        throw errorFor(error.get());
    return items;
}

bool anyLocked(const Items &items)
{
    for (GList *l = items.get(); l; l = l->next) {
        if (secret().itemGetLocked(static_cast<SecretItem *>(l->data)))
            return true;
    }
    return false;
}

} // namespace

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service))
{
}

std::optional<QString> KeychainStore::read(const QString &key) const
{
    const SecretLibrary &library = secret();
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = key.toUtf8();
    GError *raw = nullptr;
    SecretValue *value = library.passwordLookup(&kSchema, attributesOf(service, account).get(), nullptr, &raw);
    const ErrorPtr error(raw);
    if (error)
        throw errorFor(error.get());
    if (!value) {
        // The lookup answers nothing as well when the item is there but could not be unlocked.
        if (anyLocked(searchItems(service, account, SECRET_SEARCH_ALL)))
            throw KeychainError(SECRET_ERROR_IS_LOCKED, kLocked);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = library.valueGet(value, &length);
    QString text = QString::fromUtf8(bytes, qsizetype(length));
    library.valueUnref(value);
    if (text.isNull())
        text = u""_s;
    return text;
}

void KeychainStore::save(const QString &value, const QString &key)
{
    const SecretLibrary &library = secret();
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = key.toUtf8();
    const QByteArray bytes = value.toUtf8();
    // The items already there get the new text in whichever keyring they lie: a new item in the default keyring
    // beside an older one elsewhere would leave reads to pick either.
    const Items existing = searchItems(service, account, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
    if (anyLocked(existing))
        throw KeychainError(SECRET_ERROR_IS_LOCKED, kLocked);
    SecretValue *secretValue = library.valueNew(bytes.constData(), gssize(bytes.size()), "text/plain");
    GError *raw = nullptr;
    bool stored = true;
    if (existing) {
        for (GList *l = existing.get(); l && stored; l = l->next)
            stored = library.itemSetSecretSync(static_cast<SecretItem *>(l->data), secretValue, nullptr, &raw);
    } else {
        const QByteArray label = (u"VeskoDesk : "_s + key).toUtf8();
        stored = library.passwordStore(&kSchema, attributesOf(service, account).get(), SECRET_COLLECTION_DEFAULT,
                                       label.constData(), secretValue, nullptr, &raw);
    }
    library.valueUnref(secretValue);
    const ErrorPtr error(raw);
    if (!stored)
        throw errorFor(error.get());
}

SecretRemoval KeychainStore::remove(const QString &key)
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = key.toUtf8();
    try {
        GError *raw = nullptr;
        secret().passwordClear(&kSchema, attributesOf(service, account).get(), nullptr, &raw);
        const ErrorPtr error(raw);
        if (error)
            return SecretRemoval::failed(errorFor(error.get()).message());
        // Clearing passes over locked items without a word: only a search tells whether the key is really gone.
        if (searchItems(service, account, SECRET_SEARCH_ALL))
            return SecretRemoval::failed(KeychainError(SECRET_ERROR_IS_LOCKED, kLocked).message());
    } catch (const KeychainError &failure) {
        return SecretRemoval::failed(failure.message());
    }
    return SecretRemoval::done();
}

} // namespace vesko
