#pragma once
// The text a dragged post travels as: "vesko-post:" followed by the standard, padded, one-line Base64 of the
// post's persistent identifier. It names a post of this store only: reading refuses another prefix (letter case
// included), any Base64 that is not exactly what encoding gives (whitespace, line breaks, missing padding, other
// characters), an identifier of another store or of another kind of record, and a post that no longer exists.
// Refusals give nothing; nothing is reported.
#include "model/store/PersistentIdentifier.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vesko {

class ModelContext;
class Post;

struct PostDragPayload {
    static inline const QString prefix = QStringLiteral("vesko-post:");

    static QString make(const PersistentIdentifier &post);
    static QString make(const Post &post);
    // The identifier the first item names, when it is a well-formed payload (no store check).
    static std::optional<PersistentIdentifier> read(const QStringList &items);
    // The live post of `context` that the first item names; null otherwise. Later items are ignored.
    static Post *resolve(const QStringList &items, const ModelContext &context);
};

} // namespace vesko
