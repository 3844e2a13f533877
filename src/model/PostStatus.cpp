/*
 * Pairs each post status and each variant publish state with the raw text stored for it, and
 * converts both ways through the table helpers. Reading from text gives nothing for any text not
 * in a table, such as "Draft".
 */
#include "model/PostStatus.h"

#include "model/RawEnum.h"

namespace vesko {

namespace {
const std::pair<PostStatus, const char16_t *> kStatuses[] = {
    {PostStatus::draft, u"draft"},           {PostStatus::scheduled, u"scheduled"},
    {PostStatus::publishing, u"publishing"}, {PostStatus::published, u"published"},
    {PostStatus::partial, u"partial"},       {PostStatus::failed, u"failed"},
};
// "publishing", "published" and "failed" appear in both tables; each table is read only with its
// own enum type, so the shared texts never mix.
const std::pair<PublishState, const char16_t *> kStates[] = {
    {PublishState::pending, u"pending"},
    {PublishState::publishing, u"publishing"},
    {PublishState::published, u"published"},
    {PublishState::failed, u"failed"},
};
} // namespace

QString rawValue(PostStatus status)
{
    return enumToRaw(kStatuses, status);
}
QString rawValue(PublishState state)
{
    return enumToRaw(kStates, state);
}
std::optional<PostStatus> postStatusFromRaw(const QString &raw)
{
    return enumFromRaw(kStatuses, raw);
}
std::optional<PublishState> publishStateFromRaw(const QString &raw)
{
    return enumFromRaw(kStates, raw);
}

} // namespace vesko
