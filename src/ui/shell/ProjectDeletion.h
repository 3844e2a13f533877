#pragma once
// Deleting a project from the sidebar: refused while one of its posts is being published; otherwise the project
// goes with its posts, accounts, kit and render records (the store's cascade), the deletion is saved, and then
// what the store no longer names is cleaned up: the keyring items of its accounts that no remaining account names
// (one token may serve accounts of several projects), the backend's copies of its connections that no remaining
// account has (when the cloud is given), and the video files of its renders. Each failure is reported in French;
// none is silent (the backend's removals report through the cloud service, as an unlinked account's do).
#include <QStringList>

namespace vesko {

class CloudPublishing;
class ModelContext;
class Project;
class PublishingActivity;
class SecretStore;

struct ProjectDeletion {
    // False while a post of the project is in flight (`publishing` may be null: nothing is).
    static bool canDelete(const Project &project, const PublishingActivity *publishing);

    struct Outcome {
        bool deleted = false;
        QStringList errors; // French, one line per failure
    };
    // `videosDirectory` is where render files live (the application's videos folder by default).
    static Outcome run(ModelContext &store, SecretStore &secrets, Project *project,
                       const PublishingActivity *publishing, CloudPublishing *cloud = nullptr,
                       const QString &videosDirectory = {});
};

} // namespace vesko
