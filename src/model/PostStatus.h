#pragma once
// The status of a post and the publishing state of one of its variants, with their raw texts.
#include <QString>
#include <optional>

namespace vesko {

enum class PostStatus { draft, scheduled, publishing, published, partial, failed };
enum class PublishState { pending, publishing, published, failed };

QString rawValue(PostStatus status);
QString rawValue(PublishState state);
std::optional<PostStatus> postStatusFromRaw(const QString &raw);
std::optional<PublishState> publishStateFromRaw(const QString &raw);

} // namespace vesko
