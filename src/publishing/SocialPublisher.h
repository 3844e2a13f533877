#pragma once
// Sends one post to each of its enabled platforms and records every outcome: per variant its publish state, the
// published item's identifier and address or the error message, and the time; for the post its status and
// lastError. The scheduler owns the one instance and calls publish() from its publish-now operation.
//
// publish() never throws. It keeps the post's identifier across every wait and fetches the post again before each
// write, so a post or project deleted meanwhile gets nothing written. It sets the post's publishingSince mark, and
// before each variant's request leaves it saves that variant's "publishing" state (the first save carries the
// mark): after a quit or a crash recoverInterruptedPublications() then knows exactly which variants may have gone
// out. When such a save fails nothing more is sent: every variant left ends failed with notSavedMessage(). The
// outcomes written at the end are not saved here: the caller saves after it returns. A variant found "publishing"
// is never sent again by this call. A post without any enabled variant ends failed with noEnabledNetworkMessage().
//
// A variant whose creation request got no clear answer (SocialError::unknownOutcome, or a "publishing" state found
// after a crash) ends failed and waits for the user (awaitsUser()): publish() never sends it again, and says so in
// the post's lastError, until the user settles it with markPublishedByUser() ("Déjà publié": nothing is sent) or
// releaseForRetry() ("Publier à nouveau": the next publish() sends it). A plain failure is sent again by publish().
#include "model/SocialPlatform.h"
#include "model/social/PublishableMedia.h"
#include "model/social/SocialError.h"
#include "model/store/PersistentIdentifier.h"
#include "publishing/platforms/MetaGraphClient.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace vesko {

class ModelContext;
class Post;
class PostVariant;
class SecretStore;
class SupabaseClient;
class XServerAuth;

class SocialPublisher {
public:
    // LinkedIn: author URN, token, text, media → the post's URN.
    using LinkedInPost = std::function<QCoro::Task<QString>(QString, QString, QString, QList<PublishableMedia>)>;
    // X: access token, text, media → the post's id.
    using XPost = std::function<QCoro::Task<QString>(QString, QString, QList<PublishableMedia>)>;
    // Stores one medium on the backend and gives its public address.
    using MediaUpload = std::function<QCoro::Task<QUrl>(SupabaseClient &, PublishableMedia)>;
    // Attaches the automatic visual when the post needs one, drawing it away from the main thread; true when it
    // attached one.
    using AutoVisualStep = std::function<QCoro::Task<bool>(ModelContext &, PersistentIdentifier)>;

    struct Clients {
        SecretStore *keychain = nullptr;
        MetaGraphClient *graph = nullptr;
        LinkedInPost linkedIn;
        XPost x;
        // The application's one X token keeper; null when no backend is configured.
        XServerAuth *xAuth = nullptr;
        MediaUpload uploadMedia; // defaults to MediaUploader
        AutoVisualStep autoVisual;
        // Whether the user's cloud publishing switch is on (off when not given): TikTok, which only the cloud
        // publishes, then fails here with a line that does not ask to turn on what is on.
        std::function<bool()> cloudEnabled;
    };

    // Instagram images are re-encoded at this longest side before they are uploaded.
    static constexpr int instagramLongestSide = 1440;

    explicit SocialPublisher(Clients clients);

    // Publishes the post now, leaving out the given platforms. `backend` may be null (local account) and must
    // outlive the call, as must `context`. The publisher may go first (its stack torn down): the variant on its way
    // then records its outcome, nothing more is sent, and the post is settled as after an interrupted run; gone
    // while the automatic visual is drawn, before anything was sent, it leaves the post as it was before the call.
    QCoro::Task<> publish(ModelContext &context, PersistentIdentifier postID, SupabaseClient *backend,
                          QSet<SocialPlatform> excluded);

    // Posts that still carry the in-flight mark were being published when the application stopped: every variant
    // left "publishing" becomes "failed" with a message saying its outcome is unknown, published variants stay
    // published, the post's status follows the status rule, and the mark goes. Returns how many posts it settled.
    static int recoverInterruptedPublications(ModelContext &context);
    static QString unknownOutcomeMessage();
    // The line of the post's lastError for a variant that publish() left waiting for the user.
    static QString awaitingUserMessage();
    // Why a TikTok variant fails here: the cloud is off, or it is on and did not take this post.
    static QString tiktokCloudOnlyMessage(bool cloudEnabled);

    // True for a failed variant whose outcome is unknown, flagged or (stores written before the flag) carrying
    // the unknown outcome's text.
    static bool awaitsUser(const PostVariant &variant);
    // The user saw the post online: the variant becomes published now, without any request, and the post's status
    // follows. Nothing happens to a variant that does not wait for the user.
    static void markPublishedByUser(PostVariant &variant);
    // The user asks to send it again: the variant becomes pending, for the next publish() to send. Nothing happens
    // to a variant that does not wait for the user.
    static void releaseForRetry(PostVariant &variant);
    // The backend took "Publier à nouveau" (or a retry of "Publier maintenant") for the variant of a post it holds:
    // the variant, unless published or being sent, waits for the backend like any variant of a mirrored post, and the
    // post is the backend's to publish again, at once; shown as the backend's own list gives it (scheduled until its
    // job starts), with what a post left to it says.
    static void handBackToBackend(PostVariant &variant);
    // Why "Publier maintenant" leaves some of the post's enabled variants out ("LinkedIn et X attendent ta
    // réponse : …"); empty when none waits for the user.
    static QString awaitingUserHint(const Post &post);
    // True when publish() would send at least one of the post's variants (leaving none out).
    static bool hasVariantToSend(const Post &post);
    static QString noEnabledNetworkMessage();
    // Why nothing was sent when the store could not save the publishing state, followed by the store's message.
    static QString notSavedMessage(const QString &storeMessage);

private:
    // One post of recoverInterruptedPublications(): variants left "publishing" fail with an unknown outcome, the
    // status follows, the in-flight mark goes.
    static void settleInterrupted(Post &post);
    QCoro::Task<> publishVariant(ModelContext &context, PersistentIdentifier postID, PersistentIdentifier variantID,
                                 SupabaseClient *backend, QList<PublishableMedia> media,
                                 std::optional<SocialError> mediaProblem, QStringList &errors);
    QCoro::Task<QList<MetaGraphClient::InstagramMedia>> uploadInstagramMedia(QList<PublishableMedia> media,
                                                                             SupabaseClient *backend);

    Clients m_clients;
    // Expires with the publisher: a publication still on its way sees it gone and touches none of its members.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace vesko
