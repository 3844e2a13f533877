#pragma once
// "Dupliquer" of the post detail sheet: a draft copy of a post one calendar day later (same time of day, across a
// daylight-saving change too), with copies of its variants (pending, nothing published) and of its media, in the
// same project. The copy is never a proposal. Throws StoreError when the store refuses a value; nothing is left
// inserted then.
#include <QDateTime>

namespace vesko {

class ModelContext;
class Post;

struct PostDuplication {
    // `now` stands in for a post without a date. Returns the inserted copy.
    static Post *duplicate(ModelContext &context, const Post &source, const QDateTime &now);
};

} // namespace vesko
