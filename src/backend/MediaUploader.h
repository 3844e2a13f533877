#pragma once
// Puts one post medium into the backend's storage and gives its public address. Images of at most 8,000,000 bytes
// go through the "media-upload" function in one request; videos and larger images go straight to storage through a
// signed address that the function hands out, taken only when it is https or on the backend's own origin. Needs
// somebody signed in.
//
// Throws SupabaseError (not signed in, refused by the function), DecodingError (an answer without the expected
// texts), NetworkError, and SocialError::upload ("URL invalide", "URL signée invalide", "HTTP <status> <start of
// storage's answer>", "le fichier du média est vide": an empty medium is never sent; a connection the server closed
// while the medium was on its way: too slow, the next sync tries again). Nothing is retried or cleaned up.
#include "model/social/PublishableMedia.h"

#include <QCoroTask>
#include <QUrl>

namespace vesko {

class SupabaseClient;

class MediaUploader {
public:
    // The largest image that the function receives itself.
    static constexpr qsizetype directLimit = 8'000'000;

    // `client` must outlive every upload.
    explicit MediaUploader(SupabaseClient &client);

    // The running upload does not need this uploader any more; only the client must stay.
    QCoro::Task<QUrl> upload(PublishableMedia medium) const;

private:
    static QCoro::Task<QUrl> uploadDirect(SupabaseClient &client, PublishableMedia medium);
    static QCoro::Task<QUrl> uploadSigned(SupabaseClient &client, PublishableMedia medium);

    SupabaseClient &m_client;
};

} // namespace vesko
