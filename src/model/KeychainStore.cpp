#include "model/KeychainStore.h"

#include <memory>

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

struct ErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

const QString kLocked = u"le trousseau de clés est verrouillé ; déverrouille-le puis réessaie."_s;
const QString kUnreachable =
    u"aucun trousseau de clés n'est joignable sur cet ordinateur (service Secret Service absent de la session D-Bus)."_s;
const QString kNoKeyring =
    u"aucun trousseau de clés par défaut n'existe ; crée-en un dans le gestionnaire de trousseaux."_s;

KeychainError errorFor(const GError *e)
{
    if (!e)
        return KeychainError(0, kLocked);
    const QString detail = QString::fromUtf8(e->message);
    if (e->domain == SECRET_ERROR) {
        if (e->code == SECRET_ERROR_IS_LOCKED)
            return KeychainError(e->code, kLocked);
        if (e->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return KeychainError(e->code, kNoKeyring);
    } else if (e->domain == G_IO_ERROR) {
        // A dismissed unlock prompt ends as a cancellation.
        if (e->code == G_IO_ERROR_CANCELLED)
            return KeychainError(e->code, kLocked);
        return KeychainError(e->code, kUnreachable);
    } else if (e->domain == G_DBUS_ERROR) {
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
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

// The items of this service and account in every keyring, locked ones included. With SECRET_SEARCH_UNLOCK the
// service is asked to unlock them first, which may prompt; an item the user leaves locked stays in the list.
Items searchItems(const QByteArray &service, const QByteArray &account, SecretSearchFlags flags)
{
    GError *raw = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
    ErrorPtr error(raw);
    if (!secretService)
        throw errorFor(error.get());
    GHashTable *attributes = secret_attributes_build(&kSchema, "service", service.constData(), "account",
                                                     account.constData(), nullptr);
    raw = nullptr;
    Items items(secret_service_search_sync(secretService, &kSchema, attributes, flags, nullptr, &raw));
    error.reset(raw);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    if (error)
        throw errorFor(error.get());
    return items;
}

bool anyLocked(const Items &items)
{
    for (GList *l = items.get(); l; l = l->next) {
        if (secret_item_get_locked(SECRET_ITEM(l->data)))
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
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = key.toUtf8();
    GError *raw = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(&kSchema, nullptr, &raw, "service", service.constData(),
                                                            "account", account.constData(), nullptr);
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
    const gchar *bytes = secret_value_get(value, &length);
    QString text = QString::fromUtf8(bytes, qsizetype(length));
    secret_value_unref(value);
    if (text.isNull())
        text = u""_s;
    return text;
}

void KeychainStore::save(const QString &value, const QString &key)
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = key.toUtf8();
    const QByteArray bytes = value.toUtf8();
    // The items already there get the new text in whichever keyring they lie: a new item in the default keyring
    // beside an older one elsewhere would leave reads to pick either.
    const Items existing = searchItems(service, account, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
    if (anyLocked(existing))
        throw KeychainError(SECRET_ERROR_IS_LOCKED, kLocked);
    SecretValue *secret = secret_value_new(bytes.constData(), gssize(bytes.size()), "text/plain");
    GError *raw = nullptr;
    bool stored = true;
    if (existing) {
        for (GList *l = existing.get(); l && stored; l = l->next)
            stored = secret_item_set_secret_sync(SECRET_ITEM(l->data), secret, nullptr, &raw);
    } else {
        const QByteArray label = (u"VeskoDesk : "_s + key).toUtf8();
        stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                                                   nullptr, &raw, "service", service.constData(), "account",
                                                   account.constData(), nullptr);
    }
    secret_value_unref(secret);
    const ErrorPtr error(raw);
    if (!stored)
        throw errorFor(error.get());
}

SecretRemoval KeychainStore::remove(const QString &key)
{
    const QByteArray service = m_service.toUtf8();
    const QByteArray account = key.toUtf8();
    GError *raw = nullptr;
    secret_password_clear_sync(&kSchema, nullptr, &raw, "service", service.constData(), "account", account.constData(),
                               nullptr);
    const ErrorPtr error(raw);
    if (error)
        return SecretRemoval::failed(errorFor(error.get()).message());
    // Clearing passes over locked items without a word: only a search tells whether the key is really gone.
    try {
        if (searchItems(service, account, SECRET_SEARCH_ALL))
            return SecretRemoval::failed(KeychainError(SECRET_ERROR_IS_LOCKED, kLocked).message());
    } catch (const KeychainError &failure) {
        return SecretRemoval::failed(failure.message());
    }
    return SecretRemoval::done();
}

} // namespace vesko
