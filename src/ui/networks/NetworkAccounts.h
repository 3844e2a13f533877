#pragma once
// The three operations on a project's connected accounts that the link menu, the accounts tab and the settings
// share: which accounts of other projects may be reused, reusing one (the project gets its own copy sharing the
// same keyring token), and removing one together with its token and its cloud registration once nothing else
// needs them. Main thread; no operation throws: failures come back as French lines.
#include "model/store/PersistentIdentifier.h"

#include <QList>
#include <QString>

namespace vesko {

class CloudPublishing;
class ModelContext;
class Project;
class SecretStore;
class SocialAccount;

struct NetworkAccounts {
    // Every account of the store, oldest connection first; empty when the store has none.
    static QList<SocialAccount *> allByConnectionDate(const ModelContext &context);

    // The accounts of `accounts` (in their order) that may be reused for `project`: not already the project's, not
    // the same platform and external id as one of the project's, and only the first of each platform and external
    // id (so the oldest copy when the list is sorted by connection date).
    static QList<SocialAccount *> linkableAccounts(const QList<SocialAccount *> &accounts, const Project &project);

    // Replaces the project's accounts of the account's platform by a copy of `account` (same token key, picture
    // and linked page) and saves. The replaced records' tokens and cloud registrations stay. Returns the save's
    // failure, empty on success (the change then stays for the automatic save).
    static QString linkAccount(const SocialAccount &account, Project &project, ModelContext &context);

    struct Unlinked {
        bool deleted = false;
        QStringList errors; // French, one line per failure
    };
    // Deletes the account and saves; then removes its keyring item unless another account still names it, and
    // asks the cloud (when given) to forget the connection unless another account has the same platform and
    // external id. Nothing but the deletion happens when the save fails: the token stays with the record.
    static Unlinked unlinkAccount(SocialAccount *account, ModelContext &context, SecretStore &secrets,
                                  CloudPublishing *cloud);

    // Asks the cloud (when there is one) to forget a connection, without waiting: a failure stays in the service,
    // as a removal nobody waits for.
    static void forgetCloudConnection(CloudPublishing *cloud, SocialPlatform platform, QString externalID,
                                      QString displayName);

    // The dedup key of an account: its stored platform, "|" and its external id.
    static QString dedupKey(const SocialAccount &account);
};

} // namespace vesko
