/*
 * Decodes and encodes the assistant plan and its nested questions, posts and variants. Each
 * fromJson reads its fields as required through ReplyFields and passes a path downward, so an
 * error deep in the reply names the array element at fault. Lists go through one shared decoder
 * and encoder. toJson writes the same keys that fromJson reads.
 */
#include "assistant/AssistantPlan.h"

#include "ai/ReplyDecoding.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The path of one array element: the key joined to the parent path by ReplyFields::join, then
// "[i]"; for example, the second post becomes the joined "posts" path followed by "[1]".
QString indexed(const QString &path, const QString &key, qsizetype i)
{
    return ReplyFields::join(path, key) + u'[' + QString::number(i) + u']';
}

// Decodes a required array and hands each element its indexed path. The first bad element throws,
// so no partly decoded list is returned.
template <typename T>
QList<T> decodeList(const QJsonObject &object, const QString &key, const QString &path)
{
    const QJsonArray array = ReplyFields::requiredArray(object, key, path);
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        out.append(T::fromJson(array.at(i), indexed(path, key, i)));
    return out;
}

// Encodes items in their list order through each item's own toJson.
template <typename T>
QJsonArray encodeList(const QList<T> &items)
{
    QJsonArray out;
    for (const T &item : items)
        out.append(item.toJson());
    return out;
}

} // namespace

AssistantPlan::Question AssistantPlan::Question::fromJson(const QJsonValue &value, const QString &path)
{
    using namespace ReplyFields;
    const QJsonObject o = object(value, path);
    return {requiredString(o, u"id"_s, path), requiredString(o, u"question"_s, path),
            requiredStringList(o, u"options"_s, path)};
}

QJsonObject AssistantPlan::Question::toJson() const
{
    return {{u"id"_s, id}, {u"question"_s, question}, {u"options"_s, QJsonArray::fromStringList(options)}};
}

AssistantPlan::PlannedPost::Variant AssistantPlan::PlannedPost::Variant::fromJson(const QJsonValue &value,
                                                                                  const QString &path)
{
    using namespace ReplyFields;
    const QJsonObject o = object(value, path);
    return {requiredString(o, u"platform"_s, path), requiredString(o, u"text"_s, path)};
}

QJsonObject AssistantPlan::PlannedPost::Variant::toJson() const
{
    return {{u"platform"_s, platform}, {u"text"_s, text}};
}

AssistantPlan::PlannedPost AssistantPlan::PlannedPost::fromJson(const QJsonValue &value, const QString &path)
{
    using namespace ReplyFields;
    const QJsonObject o = object(value, path);
    PlannedPost post;
    post.projectName = requiredString(o, u"projectName"_s, path);
    post.date = requiredString(o, u"date"_s, path);
    post.time = requiredString(o, u"time"_s, path);
    post.title = requiredString(o, u"title"_s, path);
    post.platforms = requiredStringList(o, u"platforms"_s, path);
    // Variants are a nested list, so their paths extend this post's path.
    post.variants = decodeList<Variant>(o, u"variants"_s, path);
    post.hashtags = requiredStringList(o, u"hashtags"_s, path);
    return post;
}

QJsonObject AssistantPlan::PlannedPost::toJson() const
{
    return {{u"projectName"_s, projectName},
            {u"date"_s, date},
            {u"time"_s, time},
            {u"title"_s, title},
            {u"platforms"_s, QJsonArray::fromStringList(platforms)},
            {u"variants"_s, encodeList(variants)},
            {u"hashtags"_s, QJsonArray::fromStringList(hashtags)}};
}

// The root object gets an empty path, so top-level fields are named by their key alone.
AssistantPlan AssistantPlan::fromJson(const QJsonValue &value)
{
    using namespace ReplyFields;
    const QJsonObject o = object(value, {});
    AssistantPlan plan;
    plan.message = requiredString(o, u"message"_s);
    // Questions and posts are both required arrays, even when they are empty.
    plan.questions = decodeList<Question>(o, u"questions"_s, {});
    plan.posts = decodeList<PlannedPost>(o, u"posts"_s, {});
    return plan;
}

QJsonObject AssistantPlan::toJson() const
{
    return {{u"message"_s, message}, {u"questions"_s, encodeList(questions)}, {u"posts"_s, encodeList(posts)}};
}

} // namespace vesko
