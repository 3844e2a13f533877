#include "assistant/IcuRegex.h"

#include <unicode/regex.h>

namespace vesko {

IcuRegex::IcuRegex(const QString &pattern, Case matching)
{
    uint32_t flags = UREGEX_UWORD;
    if (matching == Case::insensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_SUCCESS(status))
        m_pattern = std::move(compiled);
}

IcuRegex::~IcuRegex() = default;

QList<IcuRegex::Match> IcuRegex::matches(QStringView text) const
{
    QList<Match> found;
    if (!m_pattern || text.isEmpty())
        return found;
    // Read-only alias of the caller's text: no copy.
    const icu::UnicodeString input(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return found;
    const int32_t groupCount = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        const int32_t start = matcher->start(status);
        match.range = {start, matcher->end(status) - start};
        for (int32_t g = 1; g <= groupCount; ++g) {
            const int32_t gs = matcher->start(g, status);
            if (gs < 0)
                match.groups.append(std::nullopt);
            else
                match.groups.append(TextRange{gs, matcher->end(g, status) - gs});
        }
        if (U_FAILURE(status))
            break;
        found.append(std::move(match));
    }
    return found;
}

} // namespace vesko
