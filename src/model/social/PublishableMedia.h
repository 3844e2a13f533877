#pragma once
// One post medium as handed to a platform client or to the media upload: its bytes, MIME type and kind.
#include "model/MediaKind.h"

#include <QByteArray>
#include <QString>

namespace vesko {

class PostMedia;

struct PublishableMedia {
    QByteArray data;
    QString mimeType; // "image/jpeg", "video/mp4", …
    MediaKind kind = MediaKind::image;

    // The medium of a post as it is sent. Throws SocialError::upload when its bytes are empty, damaged in the
    // store, or gone with the medium's saved deletion: an empty file is never sent.
    static PublishableMedia of(const PostMedia &medium);
    // Throws SocialError::upload when there are no bytes to send.
    void checkUploadable() const;

    // "image/jpeg image, 1234 bytes": for test failures and logs; never the bytes.
    QString toString() const;
};

} // namespace vesko
