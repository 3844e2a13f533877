#pragma once
// One post medium as handed to a platform client or to the media upload: its bytes, MIME type and kind.
#include "model/MediaKind.h"

#include <QByteArray>
#include <QString>

namespace vesko {

struct PublishableMedia {
    QByteArray data;
    QString mimeType; // "image/jpeg", "video/mp4", …
    MediaKind kind = MediaKind::image;

    // "image/jpeg image, 1234 bytes": for test failures and logs; never the bytes.
    QString toString() const;
};

} // namespace vesko
