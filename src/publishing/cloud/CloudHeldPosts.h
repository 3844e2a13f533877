#pragma once
// The posts the backend may hold, kept in a stored setting so that a withdrawal owed survives a failed request, a
// deletion and a restart: each cloud id with the id of the user whose backend received it, the one backend that may
// take it back or say what became of it. An entry is on disk before a request that may leave the backend holding the
// post goes (a push, a put-back) and before a withdrawal goes, before the backend has answered. It is forgotten once a
// state pull of that backend no longer lists the post (and no post here is marked mirrored under it), or lists it
// finished with every post here that carries it marked and finished, or taken back; once a withdrawal answered 2xx
// proves it gone, every request that may have put it back having had a definite answer; when the push that first
// carried it was refused or never left; or with the user's account. The ledger so holds what the backend may still
// publish, not the user's history. Main thread only.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace vesko {

class Settings;

class CloudHeldPosts {
public:
    // A JSON object from cloud id to user id.
    static inline const QString settingsKey = QStringLiteral("vesko.cloud.heldPosts");
    static constexpr std::chrono::milliseconds forgetWriteDelay{500};

    // `settings` must outlive this object.
    explicit CloudHeldPosts(Settings &settings);
    ~CloudHeldPosts();
    CloudHeldPosts(const CloudHeldPosts &) = delete;
    CloudHeldPosts &operator=(const CloudHeldPosts &) = delete;

    const QHash<QString, QString> &entries() const { return m_entries; }
    std::optional<QString> holder(const QString &cloudID) const;
    // Returns once the entry is in the settings file. Throws StoreError when the file could not take it: the entry
    // is then not held, here either, and nothing that needs it may be sent.
    void hold(const QString &cloudID, const QString &userID);
    // The same for several ids in one write of the file: all held, or (StoreError) none.
    void hold(const QStringList &cloudIDs, const QString &userID);
    // Forgetting is written at the next sync of the file: an entry kept too long only brings a withdrawal the backend
    // answers with "already gone". Several ids are forgotten in one write, at once. One id alone is written at a later
    // turn, forgetWriteDelay after the last write at the earliest (or when this object goes): many ids forgotten one
    // after another, as withdrawals are confirmed, cost a write now and then, not one each.
    void forget(const QString &cloudID);
    void forget(const QStringList &cloudIDs);
    void forgetUser(const QString &userID);

private:
    // The ledger's text, written in one pass whatever its size.
    static QString encoded(const QHash<QString, QString> &entries);
    // Writes what was forgotten at a later turn, once forgetWriteDelay has passed since the last write.
    void writeSoon();
    void writeForgotten();
    void write();

    Settings &m_settings;
    QHash<QString, QString> m_entries;
    // The context of the write to come; set while one is to come.
    std::unique_ptr<QObject> m_pendingWrite;
    QElapsedTimer m_lastWrite;
};

} // namespace vesko
