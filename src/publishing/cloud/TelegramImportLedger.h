#pragma once
// What an import of Telegram proposals has under way, per user, kept in stored settings (JSON objects from user id
// to the user's part). The claim: its name and the proposals it names, on disk before it is sent, so that an import
// whose answer was lost or whose posts were not saved sends the same claim again and is given the same proposals
// (the backend gives them to one claim only). The entries: the proposals of that claim made into posts, written
// before the posts are saved and naming them, so that after a quit or a crash between the save and the end of the
// claim the next import knows whether a post reached the store: it then skips its proposal, or makes it again. An
// entry written by an earlier version (which acknowledged proposals after making them) is a bare proposal id, whose
// post was saved. Each change returns once the settings file holds it, or throws StoreError when the file could not
// take it: the ledger then reads as it did before. Main thread only.
#include "model/store/PersistentIdentifier.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

class ModelContext;
class Post;
class Settings;

class TelegramImportLedger {
public:
    static inline const QString settingsKey = QStringLiteral("vesko.telegram.unacknowledged");
    static inline const QString claimKey = QStringLiteral("vesko.telegram.claim");

    struct Claim {
        QString name;
        QStringList proposalIDs;
    };

    struct Entry {
        QString proposalID;
        // The post made of it; none for an entry of an earlier version.
        std::optional<PersistentIdentifier> post;
        qint64 postCreatedMs = 0;
    };

    // `settings` must outlive the ledger.
    explicit TelegramImportLedger(Settings &settings);

    QList<Entry> entries(const QString &userID) const;
    // Replaces the user's entries and writes them to disk at once. Throws StoreError.
    void setEntries(const QString &userID, const QList<Entry> &entries);
    std::optional<Claim> claim(const QString &userID) const;
    // Replaces the user's claim (none: forgets it) and writes it to disk at once. Throws StoreError.
    void setClaim(const QString &userID, const std::optional<Claim> &claim);
    static Entry entryFor(const QString &proposalID, const Post &post);
    // True when the entry's post is in `context`'s store (or the entry predates the post's name).
    static bool isStored(const Entry &entry, const ModelContext &context);

private:
    // The users' parts stored under `key`, and their replacement (written to disk at once; throws StoreError).
    QJsonObject stored(const QString &key) const;
    void store(const QString &key, const QString &userID, const QJsonValue &part);

    Settings &m_settings;
};

} // namespace vesko
