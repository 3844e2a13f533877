/*
 * Packages a post medium's bytes, MIME type and kind for sending, and throws an upload error for
 * any medium whose bytes cannot be sent.
 */
#include "model/social/PublishableMedia.h"

#include "model/PostMedia.h"
#include "model/social/SocialError.h"

using namespace Qt::StringLiterals;

namespace vesko {

PublishableMedia PublishableMedia::of(const PostMedia &medium)
{
    // The byte state is checked before data() is read. A damaged or deleted medium therefore
    // reports its own reason instead of reaching the empty-bytes check.
    switch (medium.bytesState(PostMedia::Data)) {
    case ModelObject::BytesState::damaged:
        throw SocialError::upload(u"le fichier du média est endommagé dans la base de données"_s);
    case ModelObject::BytesState::deleted:
        throw SocialError::upload(u"le média a été supprimé"_s);
    case ModelObject::BytesState::readable:
        break;
    }
    PublishableMedia out{medium.data(), medium.mimeType(), medium.kind()};
    // Bytes that are readable but empty still throw here, after the copy has been made.
    out.checkUploadable();
    return out;
}

void PublishableMedia::checkUploadable() const
{
    if (data.isEmpty())
        throw SocialError::upload(u"le fichier du média est vide"_s);
}

QString PublishableMedia::toString() const
{
    // The first arg call fills %1 and %2 together. The size needs a second call because it is a
    // number.
    return u"%1 %2, %3 bytes"_s.arg(mimeType, rawValue(kind)).arg(data.size());
}

} // namespace vesko
