#pragma once
// What the assistant's rule-based reading finds in the user's sentence: one project, count, day,
// period, clock time or network, with its place in the sentence. Plain values, owned by the caller.
#include "assistant/TextRange.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesko {

struct PromptEntity {
    enum class Kind { project, count, day, period, time, platform };

    Kind kind = Kind::project;
    TextRange range;                  // UTF-16 code units of the searched text
    QString text;                     // the text at range, exactly as typed
    std::optional<QString> projectID; // project
    std::optional<int> number;        // count, at least 1
    std::optional<QDateTime> date;    // day; period: its first day (start of day)
    std::optional<QDateTime> endDate; // period: its last day (start of day)
    std::optional<int> hour;          // time, 0 to 23
    std::optional<int> minute;        // time, 0 to 59
    std::optional<QString> platform;  // platform: a SocialPlatform raw value

    // The identity of an entity across extractions of one sentence (the chip a user dismisses):
    // the kind's raw value, "|", and the text folded for case and accents, e.g. "day|apres-demain".
    QString key() const;

    friend bool operator==(const PromptEntity &, const PromptEntity &) = default;
};

// What the extractor knows of a project: an identifier the caller can find it again with, and its name.
struct PromptProjectRef {
    QString id;
    QString name;
    friend bool operator==(const PromptProjectRef &, const PromptProjectRef &) = default;
};

QString rawValue(PromptEntity::Kind kind);
// Exactly the six raw values, letter case included; nothing for any other text.
std::optional<PromptEntity::Kind> promptEntityKindFromRaw(QStringView raw);

// Readable form for test failures and debugging.
QString describe(const PromptEntity &entity);
char *toString(const PromptEntity &entity);

} // namespace vesko
