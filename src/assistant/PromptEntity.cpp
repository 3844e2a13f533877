/*
 * Maps each entity kind to its raw text and back through one table, builds an entity's identity
 * key from its kind and folded text, and writes entities in a readable form for test output.
 */
#include "assistant/PromptEntity.h"

#include "assistant/TextFolding.h"
#include "model/RawEnum.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// One table serves both directions, so each raw value appears exactly once.
constexpr std::pair<PromptEntity::Kind, const char16_t *> kKindRaw[] = {
    {PromptEntity::Kind::project, u"project"}, {PromptEntity::Kind::count, u"count"},
    {PromptEntity::Kind::day, u"day"},         {PromptEntity::Kind::period, u"period"},
    {PromptEntity::Kind::time, u"time"},       {PromptEntity::Kind::platform, u"platform"},
};

} // namespace

QString rawValue(PromptEntity::Kind kind)
{
    return enumToRaw(kKindRaw, kind);
}

std::optional<PromptEntity::Kind> promptEntityKindFromRaw(QStringView raw)
{
    return enumFromRaw(kKindRaw, raw);
}

QString PromptEntity::key() const
{
    // foldForSearch makes texts that differ only in case or accents give the same key.
    return rawValue(kind) + u'|' + foldForSearch(text);
}

QString describe(const PromptEntity &e)
{
    QString out = rawValue(e.kind) + u" \""_s + e.text + u"\" @"_s + QString::number(e.range.location) + u'+'
                  + QString::number(e.range.length);
    // Dates are written with their time and zone abbreviation, and only the fields that are set
    // are appended.
    const auto day = [](const QDateTime &d) { return d.toString(u"yyyy-MM-dd HH:mm t"_s); };
    if (e.projectID)
        out += u" id="_s + *e.projectID;
    if (e.number)
        out += u" n="_s + QString::number(*e.number);
    if (e.date)
        out += u" date="_s + day(*e.date);
    if (e.endDate)
        out += u" end="_s + day(*e.endDate);
    if (e.hour)
        out += u" hour="_s + QString::number(*e.hour);
    if (e.minute)
        out += u" minute="_s + QString::number(*e.minute);
    if (e.platform)
        out += u" platform="_s + *e.platform;
    return out;
}

char *toString(const PromptEntity &entity)
{
    // The caller deletes the new[] copy, as QTest does with toString results.
    return qstrdup(describe(entity).toUtf8().constData());
}

} // namespace vesko
