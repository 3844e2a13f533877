#pragma once
// One ICU regular expression, compiled once and matched many times, with Unicode (UAX #29) word
// boundaries for \b. Matches and groups are reported in UTF-16 code units of the searched text.
// A pattern that does not compile matches nothing. Matching may run on several threads at once.
#include "assistant/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace vesko {

class IcuRegex {
public:
    enum class Case { sensitive, insensitive };

    IcuRegex(const QString &pattern, Case matching);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    bool isValid() const { return m_pattern != nullptr; }

    struct Match {
        TextRange range;
        QVarLengthArray<std::optional<TextRange>, 4> groups; // index 0 is group 1

        // Group n (from 1); nothing when it took no part in the match.
        std::optional<TextRange> group(int n) const
        {
            return n >= 1 && n <= groups.size() ? groups[n - 1] : std::nullopt;
        }
    };

    // All non-overlapping matches, left to right.
    QList<Match> matches(QStringView text) const;

private:
    std::unique_ptr<icu::RegexMatcher> acquireMatcher() const;
    void releaseMatcher(std::unique_ptr<icu::RegexMatcher> matcher) const;

    std::unique_ptr<icu::RegexPattern> m_pattern;
    // Matchers are reused: making one (with its word-break iterator) costs more than a search.
    mutable std::mutex m_poolMutex;
    mutable std::vector<std::unique_ptr<icu::RegexMatcher>> m_pool;
};

} // namespace vesko
