#pragma once
// A post the user took back while the backend had already sent part of it: the backend keeps what may be online (a
// network being sent to, a publication made, one whose outcome is unknown) and takes back the rest. What it keeps
// is told on the post; what the network refused can be sent again at the user's request. Main thread only.
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "publishing/cloud/CloudOutcomeAnswer.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vesko {

class ModelContext;
struct RemoteCloudPost;

// "Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : …", naming the networks the backend keeps; nothing
// when it keeps none.
std::optional<QString> cloudKeptLine(const RemoteCloudPost &remote);

// The backend changes nothing more of this post by itself: none of its networks waits or is being sent.
bool isCloudPostSettled(const RemoteCloudPost &remote);

// "Publier maintenant" on a post the backend keeps: asks it to send again, at once, each enabled network of the
// post that is neither published nor waiting for the user's answer on an unknown outcome here. The backend takes
// only what a network refused for certain or the withdrawal took back: those wait for its outcome here (the post
// shows as publishing); one whose outcome it does not know, which this computer had not learnt yet, waits for the
// user's answer from now on; one whose answer was lost may be sent again, as the post then says. `retry` sends one
// network's request; nothing (std::nullopt) when the user decided something newer about the post meanwhile, and
// then nothing more is sent and nothing written. The post's last error tells the user what happens or what is left
// to them. Never throws.
using CloudJobRetry = std::function<QCoro::Task<std::optional<CloudRetry>>(SocialPlatform)>;
QCoro::Task<> retryKeptCloudPost(ModelContext &context, PersistentIdentifier postID, CloudJobRetry retry);

} // namespace vesko
