/*
 * Turns a post's persistent identifier into drag text and back. make prefixes the Base64 of the
 * encoded identifier. read checks the prefix and accepts only Base64 that re-encodes to exactly
 * the same text. resolve also checks the store and the entity name before asking the context for
 * the live post.
 */
#include "ui/calendar/PostDragPayload.h"

#include "model/Post.h"
#include "model/store/ModelContext.h"

namespace vesko {

QString PostDragPayload::make(const PersistentIdentifier &post)
{
    // An invalid identifier gives an empty string, which read refuses because it lacks the prefix.
    if (!post.isValid())
        return {};
    return prefix + QString::fromLatin1(post.encoded().toBase64());
}

QString PostDragPayload::make(const Post &post)
{
    return make(post.persistentModelID());
}

std::optional<PersistentIdentifier> PostDragPayload::read(const QStringList &items)
{
    if (items.isEmpty())
        return std::nullopt;
    const QString &item = items.first();
    if (!item.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    const QString body = item.mid(prefix.size());
    if (body.isEmpty())
        return std::nullopt;
    // Checking for non-ASCII before toLatin1 keeps characters from being turned into other bytes
    // that might still decode.
    for (QChar c : body) {
        // Anything outside the standard alphabet and padding, whitespace included, makes the body unreadable.
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray ascii = body.toLatin1();
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Strict reading: only the exact text encoding gives is accepted (padding present, no stray bits).
    if (!decoded || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return PersistentIdentifier::decode(decoded.decoded);
}

Post *PostDragPayload::resolve(const QStringList &items, const ModelContext &context)
{
    const std::optional<PersistentIdentifier> id = read(items);
    if (!id || id->storeID() != context.storeID() || id->entityName() != Post::entityDescriptor().name)
        return nullptr;
    return context.model<Post>(*id);
}

} // namespace vesko
