#pragma once
// The posts the backend may hold, kept in a stored setting so that a withdrawal owed survives a failed request, a
// deletion and a restart: each cloud id with the id of the user whose backend received it, the one backend that may
// take it back or say what became of it. An entry is on disk before a request that may leave the backend holding the
// post goes (a push, a put-back) and before a withdrawal goes, before the backend has answered, and before the post of
// a Telegram proposal whose copy an import could not take back is saved. It is forgotten once a state pull of that
// backend no longer lists the post (and no post here is marked mirrored under it), or lists it finished with every post
// here that carries it marked and finished, or taken back; once a withdrawal answered 2xx proves it gone, every request
// that may have put it back having had a definite answer; when the push that first carried it was refused or never
// left; or with the user's account. The ledger so holds what the backend may still publish, not the user's history.
//
// It also keeps why each id is held, which is what its posts say: a request that may have left the copy there went
// unanswered, or the user asked for its withdrawal. Main thread only.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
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
    // A JSON array of the held ids whose withdrawal the user asked for. Kept beside the ledger, whose format stays as
    // it was: a build that does not know this key holds and forgets as before, and an id it holds is read as sent.
    static inline const QString withdrawalsAskedKey = QStringLiteral("vesko.cloud.withdrawalsAsked");
    static constexpr std::chrono::milliseconds forgetWriteDelay{500};

    // Why an id is held.
    enum class Reason {
        // A request that may leave the backend holding the copy (a push, a put-back, a job sent again), or the copy
        // the backend made of a post planned from Telegram that an import could not take back: the backend may hold
        // it, and nobody asked for it to go.
        sending,
        // The user asked for its withdrawal: a take-back, « Publier maintenant », a switch-off or a sign-out.
        withdrawal,
    };

    // `settings` must outlive this object.
    explicit CloudHeldPosts(Settings &settings);
    ~CloudHeldPosts();
    CloudHeldPosts(const CloudHeldPosts &) = delete;
    CloudHeldPosts &operator=(const CloudHeldPosts &) = delete;

    const QHash<QString, QString> &entries() const { return m_entries; }
    std::optional<QString> holder(const QString &cloudID) const;
    // Why a held id is held; `sending` for one that is not.
    Reason reason(const QString &cloudID) const;
    // Returns once the entry is in the settings file. Throws StoreError when the file could not take it: the entry
    // is then not held, here either, and nothing that needs it may be sent. `reason` is written with it; none keeps
    // the reason of an id held already, and holds a new one as `sending`. A reason alone that changes is written at
    // the next sync of the file: lost, the posts say the sentence of `sending`, which is true whatever was asked.
    void hold(const QString &cloudID, const QString &userID, std::optional<Reason> reason = std::nullopt);
    // The same for several ids in one write of the file: all held, or (StoreError) none.
    void hold(const QStringList &cloudIDs, const QString &userID, std::optional<Reason> reason = std::nullopt);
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
    void writeWithdrawalsAsked();
    // Writes what was forgotten at a later turn, once forgetWriteDelay has passed since the last write.
    void writeSoon();
    void writeForgotten();
    void write();

    Settings &m_settings;
    QHash<QString, QString> m_entries;
    QSet<QString> m_withdrawalsAsked;
    // Changed since it was last written.
    bool m_withdrawalsAskedChanged = false;
    // The context of the write to come; set while one is to come.
    std::unique_ptr<QObject> m_pendingWrite;
    QElapsedTimer m_lastWrite;
};

} // namespace vesko
