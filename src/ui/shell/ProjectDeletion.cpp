/*
 * Deletes a project in two phases around one store save. First it records the token keys,
 * connection details and render file names held by the project's accounts and renders, since the
 * store's cascade removes those records with the project. Only once the save succeeds does it drop
 * from that record anything a remaining account still names, then forgets the leftover
 * connections, removes the tokens and deletes the video files. Every failure becomes one French
 * line in the returned outcome instead of an exception.
 */
#include "ui/shell/ProjectDeletion.h"

#include "model/KeychainError.h"
#include "model/Project.h"
#include "model/PublishingActivity.h"
#include "model/SecretStore.h"
#include "model/SocialAccount.h"
#include "model/VideoRender.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/networks/NetworkAccounts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

bool ProjectDeletion::canDelete(const Project &project, const PublishingActivity *publishing)
{
    // A null activity means nothing is publishing, so deletion is allowed.
    return !publishing || !publishing->isProjectPublishing(project.persistentModelID());
}

ProjectDeletion::Outcome ProjectDeletion::run(ModelContext &store, SecretStore &secrets, Project *project,
                                              const PublishingActivity *publishing, CloudPublishing *cloud,
                                              const QString &videosDirectory)
{
    Outcome outcome;
    // A null or already deleted project gives an outcome with deleted false and no errors.
    if (!project || project->isDeleted())
        return outcome;
    if (!canDelete(*project, publishing)) {
        outcome.errors.append(u"Une publication de ce projet est en cours : réessaie quand elle sera terminée."_s);
        return outcome;
    }

    QSet<QString> tokenKeys;
    struct Connection {
        SocialPlatform platform;
        QString externalID;
        QString displayName;
    };
    // Keyed by the dedup key, so accounts of the project that share a key leave one connection to
    // forget, with the later account's details replacing the earlier.
    QHash<QString, Connection> connections; // by dedup key
    for (const SocialAccount *account : project->accounts()) {
        if (!account->keychainTokenKey().isEmpty())
            tokenKeys.insert(account->keychainTokenKey());
        connections.insert(NetworkAccounts::dedupKey(*account),
                           {account->platform(), account->externalID(), account->displayName()});
    }
    QStringList videoFiles;
    for (const VideoRender *render : project->videoRenders()) {
        if (!render->fileName().isEmpty())
            videoFiles.append(render->fileName());
    }

    // The object is marked deleted in the context before saving, so deleted is true even when the
    // save below throws; the caller then gets both the flag and the error.
    store.deleteObject(project);
    outcome.deleted = true;
    try {
        store.save();
    } catch (const Error &e) {
        // The deletion stays pending for the automatic save; the secrets and files stay until it is written, so
        // nothing the store still names is removed.
        outcome.errors.append(u"La suppression n'a pas pu être enregistrée : "_s + e.message());
        return outcome;
    }

    // Fetched after the save, so only other projects' accounts remain; any token or connection
    // they still use is kept out of the cleanup.
    for (const SocialAccount *account : store.fetch<SocialAccount>()) {
        tokenKeys.remove(account->keychainTokenKey());
        connections.remove(NetworkAccounts::dedupKey(*account));
    }
    for (const Connection &connection : std::as_const(connections))
        NetworkAccounts::forgetCloudConnection(cloud, connection.platform, connection.externalID,
                                               connection.displayName);
    for (const QString &key : std::as_const(tokenKeys)) {
        const SecretRemoval removal = secrets.remove(key);
        if (!removal.succeeded())
            outcome.errors.append(u"Un jeton de connexion n'a pas pu être retiré du trousseau : "_s
                                  + removal.failureMessage());
    }

    // An empty argument falls back to the application's own videos folder.
    const QDir folder(videosDirectory.isEmpty() ? VideoRender::videosDirectory() : videosDirectory);
    for (const QString &name : std::as_const(videoFiles)) {
        // Only a plain file directly inside the videos folder; a name that cannot be one is left alone.
        if (name.contains(u'/') || name == u"." || name == u"..")
            continue;
        const QFileInfo file(folder.filePath(name));
        // A dangling symlink reports exists() false yet is not skipped here, so it reaches the
        // check below and is reported as not removed.
        if (!file.exists() && !file.isSymLink())
            continue;
        // Directories, symlinks and files that cannot be deleted each add one error naming the
        // file.
        if (!file.isFile() || file.isSymLink() || !QFile::remove(file.filePath()))
            outcome.errors.append(u"La vidéo « %1 » n'a pas pu être supprimée."_s.arg(name));
    }
    return outcome;
}

} // namespace vesko
