/*
 * Reads and writes a post draft as JSON using the ReplyFields helpers, which throw on a key that
 * is missing or has the wrong type. toJson writes the same four keys that fromJson requires, so a
 * draft survives a round trip.
 */
#include "ai/PostDraft.h"

#include "ai/ReplyDecoding.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace vesko {

PostDraft PostDraft::fromJson(const QJsonValue &value)
{
    using namespace ReplyFields;
    // The root is given an empty path; entries inside the variants array get their own path below.
    const QJsonObject root = object(value, {});
    PostDraft draft;
    draft.title = requiredString(root, u"title"_s);
    const QJsonArray variants = requiredArray(root, u"variants"_s);
    for (qsizetype i = 0; i < variants.size(); ++i) {
        // For the third entry the path is "variants[2]", passed to each lookup within that entry.
        const QString path = u"variants["_s + QString::number(i) + u']';
        const QJsonObject item = object(variants.at(i), path);
        draft.variants.append({requiredString(item, u"platform"_s, path), requiredString(item, u"text"_s, path)});
    }
    draft.hashtags = requiredStringList(root, u"hashtags"_s);
    draft.imagePrompt = requiredString(root, u"imagePrompt"_s);
    return draft;
}

QJsonObject PostDraft::toJson() const
{
    QJsonArray variantArray;
    for (const Variant &v : variants)
        variantArray.append(QJsonObject{{u"platform"_s, v.platform}, {u"text"_s, v.text}});
    return QJsonObject{
        {u"title"_s, title},
        {u"variants"_s, variantArray},
        {u"hashtags"_s, QJsonArray::fromStringList(hashtags)},
        {u"imagePrompt"_s, imagePrompt},
    };
}

} // namespace vesko
