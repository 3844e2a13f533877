#pragma once
// What the scheduler and the editing views ask of the cloud publishing service and of the Telegram service. Both
// are optional: the start-up wiring hands them in when they exist, their users hold them weakly (QPointer) and skip
// the part of their work that needs one while it is absent (an absent cloud service is the cloud switched off).
#include "model/Post.h"
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "publishing/CloudSentences.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesko {

class ModelContext;

// The user's answer for a variant whose outcome is unknown, once they checked the network.
enum class UnknownOutcomeAnswer {
    alreadyPublished, // "Déjà publié": the post is online, nothing is sent
    publishAgain,     // "Publier à nouveau": the post is not online, it is sent once more
};

// What became of an answer sent to the backend for one of its jobs.
struct BackendAnswer {
    enum class Result {
        taken,      // the backend took it
        notTaken,   // `sentence` says why: it never left, or the backend refused it
        unknown,    // its answer was lost, the backend may have taken it: `sentence` says so
        superseded, // the user decided something newer about the post while it was on its way: nothing is written
    };
    Result result = Result::taken;
    QString sentence;
};

// What a post says of its copy on the backend comes from CloudSentences, one family in one place.
class CloudPublishing : public QObject, public CloudSentences {
    Q_OBJECT
public:
    using QObject::QObject;
    // Tells whether this computer is publishing a post right now (the scheduler's posts in flight): the mirror never
    // pushes such a post. Unset: none is.
    using LocalPublications = std::function<bool(const PersistentIdentifier &)>;
    void setLocalPublications(LocalPublications inFlight) { m_localPublications = std::move(inFlight); }

    virtual bool isActive() const = 0;
    // True while the backend may hold a copy of the post that it would publish: such a post is never published
    // from this computer, whether the cloud is active or not.
    virtual bool isLeftToBackend(const Post &post) const { return post.cloudSyncedAt().has_value(); }
    // What such a post says while this computer sends nothing for it: left to the backend when it is marked mirrored,
    // otherwise why the backend may hold it (a request unanswered, or a withdrawal not confirmed).
    virtual QString leftToBackendText(const Post &post) const
    {
        Q_UNUSED(post);
        return leftToServerText;
    }
    // Mirrors the store to the backend; keeps its own failures, never throws.
    virtual QCoro::Task<> syncAll(ModelContext &context) = 0;
    // While the cloud is switched off: brings back the backend's states of the posts it still holds here (due when
    // the switch went off, or planned from Telegram and kept by the backend), which it publishes all the same.
    // Never throws; does nothing while the cloud is active (its run pulls them) or nobody is signed in.
    virtual QCoro::Task<> pullKeptStates(ModelContext &context)
    {
        Q_UNUSED(context);
        co_return;
    }

    // Registers one linked account (by its identifier, fetched again after every wait) with the backend, so the
    // backend can publish with it. Never throws; does nothing while the cloud is inactive.
    virtual QCoro::Task<> syncConnection(PersistentIdentifier account)
    {
        Q_UNUSED(account);
        co_return;
    }
    // Tells the backend to forget one connection and the token it publishes with, the account being unlinked here
    // (`displayName` names it to the user). Owed until the backend confirms it, whatever the cloud switch says. Never
    // throws.
    virtual QCoro::Task<> removeConnection(SocialPlatform platform, QString externalID, QString displayName)
    {
        Q_UNUSED(platform);
        Q_UNUSED(externalID);
        Q_UNUSED(displayName);
        co_return;
    }
    // Takes back from the backend every mirrored post it would still publish (before the cloud is switched off or
    // the user signs out) and sends the withdrawals still owed; returns how many could not be taken back.
    virtual QCoro::Task<int> withdrawMirrored(ModelContext &context)
    {
        Q_UNUSED(context);
        co_return 0;
    }
    // The titles of the posts the last withdrawMirrored() could not confirm taken back: the backend may still publish
    // them, and this computer sends none of them until it confirmed.
    virtual QStringList unconfirmedWithdrawals() const { return {}; }
    // Sends at once the withdrawals owed for posts the user took back (back to draft, deleted, left without a network
    // the backend publishes) that the backend may still hold, cloud on or off, as long as someone is signed in.
    // Never throws.
    virtual QCoro::Task<> withdrawTakenBack(ModelContext &context)
    {
        Q_UNUSED(context);
        co_return;
    }
    // The titles of the posts the user took back whose withdrawal the backend has not confirmed, and, the cloud
    // switched off, of every post whose withdrawal the user asked and whose copy it has not confirmed gone but those
    // it kept: it may still publish them at their date. A deleted post is named by deletedPostTitle.
    virtual QStringList unconfirmedTakeBacks(ModelContext &context) const
    {
        Q_UNUSED(context);
        return {};
    }
    static inline const QString deletedPostTitle = QStringLiteral("une publication supprimée");
    // Resolves once no push of the post whose request may leave a copy on the backend is on its way; a post whose
    // publication here has begun is never pushed afterwards (a push still sending its media sends nothing more), so
    // waiting for the request in flight is enough before taking it back.
    virtual QCoro::Task<> waitForPush(PersistentIdentifier post)
    {
        Q_UNUSED(post);
        co_return;
    }
    // Before a mirrored post is published from this computer: withdraws it from the backend and takes its states
    // back. True when the post may now be sent here (it is no longer mirrored); false when the backend may still
    // publish it; the service may then write in the post's last error what the backend does with it, or why it sent
    // nothing (the record the withdrawal needs could not be written). A post the backend keeps (part of it may be
    // online) has what the networks refused sent again by the backend. Never throws.
    virtual QCoro::Task<bool> reclaimForLocalPublishing(ModelContext &context, PersistentIdentifier post)
    {
        Q_UNUSED(context);
        Q_UNUSED(post);
        co_return false;
    }
    // Gives the backend the user's answer for the variant of a post it holds whose outcome is unknown there: it
    // records it as published, or sends it again at once. Says whether the backend took it, why not (the variant
    // then still waits), or that the user decided something newer about the post while it was on its way (nothing
    // of the answer is to be written then). Never throws.
    virtual QCoro::Task<BackendAnswer> settleOnBackend(ModelContext &context, PersistentIdentifier post,
                                                       SocialPlatform platform, UnknownOutcomeAnswer answer)
    {
        Q_UNUSED(context);
        Q_UNUSED(post);
        Q_UNUSED(platform);
        Q_UNUSED(answer);
        co_return BackendAnswer{};
    }

protected:
    bool isPublishedHere(const PersistentIdentifier &post) const
    {
        return m_localPublications && m_localPublications(post);
    }

private:
    LocalPublications m_localPublications;
};

class ProposalImport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Imports the Telegram bot's proposals as posts; failures are dropped, never thrown.
    virtual QCoro::Task<> importProposals(ModelContext &context) = 0;
};

} // namespace vesko
