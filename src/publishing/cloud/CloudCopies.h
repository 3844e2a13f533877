#pragma once
// What this computer knows of each copy of a post the backend may hold, and in which order it learnt it.
//
// Every event about a copy takes the next number of one clock: a decision of the user (a post carrying it taken
// back, put back, rescheduled, moved to other networks or deleted; a sign-out, a switch-off or a change of user for
// every copy at once), a request that may leave the backend holding it again (a push, « Publier à nouveau », a job
// sent again), a withdrawal, and their answers. A request or a state pull keeps the number it left with; its answer
// is applied to a copy only while nothing newer happened to it, so the user's latest decision always wins over an
// answer to a request that left before it, and a pull never speaks for a copy a request changed after it left.
//
// It also keeps what the last pulls said the backend settled, the withdrawals answered since, which copies are known
// well enough for a withdrawal's 2xx to prove them gone, and the put-backs whose answer was lost (in the settings,
// so that a restart still settles them with the next pull). A pull speaks for the copies of the backend it asked
// only: which user's backend holds a copy is the held ledger's to say (CloudHeldPosts), and a put-back is sent only
// once its copy is held there. Main thread only; nothing here reaches the network.
#include "model/SocialPlatform.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vesko {

class Settings;

class CloudCopies {
public:
    using Stamp = quint64;
    // A JSON object from cloud id to the raw platforms whose put-back the backend may have taken without saying so;
    // that backend is the one the held ledger holds the copy for.
    static inline const QString putBacksKey = QStringLiteral("vesko.cloud.putBacks");
    // The fate of a copy no post here carries any more.
    static constexpr quint64 goneFate = 0;

    // `settings` must outlive this object.
    explicit CloudCopies(Settings &settings);

    // The clock now: what a request or a pull leaving now keeps.
    Stamp now() const { return m_clock; }

    // The user decided something about the copy, or about every copy.
    void decide(const QString &cloudID);
    void decideAll();
    // What the posts carrying the copy say of its fate (goneFate: none carries it). A fate other than the last one
    // seen counts as a decision; true then. The first one seen is only kept.
    bool observeFate(const QString &cloudID, quint64 fate);
    // The user decided something about the copy after `since`.
    bool decidedSince(const QString &cloudID, Stamp since) const;
    // Anything happened to the copy after `since`: a decision, or a request that left or was answered.
    bool changedSince(const QString &cloudID, Stamp since) const;

    // A request that may leave the backend holding the copy again leaves: the backend no longer counts as having
    // settled it, and no withdrawal of it as answered. `newCopy`: the first request ever to carry this id. Returns the
    // request's stamp.
    Stamp beginRestore(const QString &cloudID, bool newCopy = false);
    // Its answer: `definite` when the backend answered (taken or refused) or the request never left; not when the
    // answer was lost, cut or never came, and the copy is then uncertain until a pull speaks for it.
    void endRestore(const QString &cloudID, bool definite);
    bool isRestoring(const QString &cloudID) const;

    Stamp beginWithdrawal(const QString &cloudID);
    // The answer to the withdrawal that left at `sentAt`. `answered`: the backend said what it did (withdrawn, already
    // gone, or kept). Said of what was decided when it left: after a newer decision it answers nothing.
    void endWithdrawal(const QString &cloudID, bool answered, Stamp sentAt);
    bool isWithdrawing(const QString &cloudID) const;
    // A withdrawal was answered since the last pull that left after the answer, and nothing was decided or restored
    // since: the backend said what it did with the copy.
    bool isWithdrawalAnswered(const QString &cloudID) const;
    // A withdrawal answered, on its way, or a request on its way that may restore the copy: no withdrawal of it is
    // owed now.
    bool isBeingSettled(const QString &cloudID) const;
    // The copies a withdrawal or a restoring request of is on its way.
    QList<QString> onTheirWay() const;

    // A state pull leaves.
    Stamp beginPull() { return ++m_clock; }
    // Whether what the pull that left at `pulledAt` says may be applied to the copy: the user decided nothing about it
    // since, and no request that may restore it left, ended or is on its way since (the backend may have answered the
    // pull before or after it). A withdrawal meanwhile does not keep the pull from speaking: before or after it, what
    // the backend listed is what it did with the copy, and a withdrawal never brings a copy back.
    bool pullSpeaksFor(const QString &cloudID, Stamp pulledAt) const;
    // The same, and no withdrawal either: what the pull listed is the copy as it is now.
    bool pullIsLatestFor(const QString &cloudID, Stamp pulledAt) const;
    // The pull that left at `pulledAt` answered, listing `listed` of which `settled` finished; `held` are the copies
    // this computer holds for that backend, `heldElsewhere` those it holds for another user's backend, of which this
    // pull says nothing. For every other copy it speaks for: settled or not, and known for certain from now on. The
    // withdrawals answered before it left are forgotten, but those of the copies held elsewhere; those answered since
    // stay answered.
    void takePull(Stamp pulledAt, const QSet<QString> &listed, const QSet<QString> &settled, const QList<QString> &held,
                  const QSet<QString> &heldElsewhere);
    // The last pull that spoke for the copy listed it finished, and nothing may have restored it since.
    bool isSettled(const QString &cloudID) const;
    // Every request that may have (re)created the copy had a definite answer since the last pull that spoke for it,
    // and none is on its way: a withdrawal's 2xx then proves the backend no longer holds it.
    bool isCreationCertain(const QString &cloudID) const;

    // Before a put-back of the job `platform` of the copy leaves: kept on disk until its answer is known. Throws
    // StoreError, with nothing kept, when the settings file could not take it: the request must not leave.
    void recordPutBack(const QString &cloudID, SocialPlatform platform);
    void forgetPutBack(const QString &cloudID, SocialPlatform platform);
    // The platforms of the copy whose put-back the backend may have taken, answer unknown.
    QList<SocialPlatform> putBacks(const QString &cloudID) const { return m_putBacks.value(cloudID); }
    const QHash<QString, QList<SocialPlatform>> &allPutBacks() const { return m_putBacks; }

private:
    struct Copy {
        Stamp decidedAt = 0;
        Stamp changedAt = 0;
        Stamp restoredAt = 0;
        std::optional<quint64> fate;
        int restoring = 0;
        int withdrawing = 0;
        std::optional<Stamp> answeredAt;
        bool settled = false;
        // Met before any pull or request of this run spoke for it: a request of an earlier run may have left it
        // on the backend whatever its answer said.
        bool uncertain = true;
    };
    Copy &copy(const QString &cloudID);
    const Copy *find(const QString &cloudID) const;
    void change(Copy &copy) { copy.changedAt = ++m_clock; }
    void writePutBacks(bool synced);

    Settings &m_settings;
    Stamp m_clock = 0;
    Stamp m_allDecidedAt = 0;
    QHash<QString, Copy> m_copies;
    QHash<QString, QList<SocialPlatform>> m_putBacks;
};

} // namespace vesko
