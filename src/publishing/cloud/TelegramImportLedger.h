#pragma once
// The Telegram proposals made into posts whose acknowledgment has not succeeded yet, per user, kept in a stored
// setting (a JSON object from user id to an array). The entry of a proposal is written before its post is saved
// and names that post, so that after a quit or a crash anywhere between the save and the acknowledgment the next
// import knows whether the post reached the store: it then skips the proposal and acknowledges it again, or imports
// it again. An entry written by an earlier version is a bare proposal id, whose post was saved. Main thread only.
#include "model/store/PersistentIdentifier.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vesko {

class ModelContext;
class Post;
class Settings;

class TelegramImportLedger {
public:
    static inline const QString settingsKey = QStringLiteral("vesko.telegram.unacknowledged");

    struct Entry {
        QString proposalID;
        // The post made of it; none for an entry of an earlier version.
        std::optional<PersistentIdentifier> post;
        qint64 postCreatedMs = 0;
    };

    // `settings` must outlive the ledger.
    explicit TelegramImportLedger(Settings &settings);

    QList<Entry> entries(const QString &userID) const;
    // Replaces the user's entries and writes them to disk at once.
    void setEntries(const QString &userID, const QList<Entry> &entries);
    static Entry entryFor(const QString &proposalID, const Post &post);
    // True when the entry's post is in `context`'s store (or the entry predates the post's name).
    static bool isStored(const Entry &entry, const ModelContext &context);

private:
    Settings &m_settings;
};

} // namespace vesko
