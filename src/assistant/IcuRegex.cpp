/*
 * Runs one ICU RegexPattern, compiled with Unicode word boundaries and optionally
 * case-insensitive, over Qt text without copying it. matches borrows a RegexMatcher from a
 * mutex-guarded pool, or makes a new one when the pool is empty. It then aliases the caller's
 * UTF-16 buffer and collects each match with the start and length of every group. Afterwards it
 * detaches the text and returns the matcher to the pool. The pool only grows, holding every
 * matcher ever made that is not in use at the moment.
 */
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
    // When compiling fails, m_pattern stays null, isValid is false, and matches returns nothing.
    if (U_SUCCESS(status))
        m_pattern = std::move(compiled);
}

IcuRegex::~IcuRegex() = default;

std::unique_ptr<icu::RegexMatcher> IcuRegex::acquireMatcher() const
{
    {
        const std::lock_guard lock(m_poolMutex);
        if (!m_pool.empty()) {
            auto matcher = std::move(m_pool.back());
            m_pool.pop_back();
            return matcher;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(status));
    // When ICU cannot make a matcher, this gives null and matches returns an empty list.
    return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

void IcuRegex::releaseMatcher(std::unique_ptr<icu::RegexMatcher> matcher) const
{
    // Let go of the caller's text before the matcher waits in the pool.
    static const icu::UnicodeString empty;
    matcher->reset(empty);
    const std::lock_guard lock(m_poolMutex);
    m_pool.push_back(std::move(matcher));
}

QList<IcuRegex::Match> IcuRegex::matches(QStringView text) const
{
    QList<Match> found;
    if (!m_pattern || text.isEmpty())
        return found;
    std::unique_ptr<icu::RegexMatcher> matcher = acquireMatcher();
    if (!matcher)
        return found;
    // Read-only alias of the caller's text: no copy.
    const icu::UnicodeString input(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    matcher->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groupCount = matcher->groupCount();
    // Each find resumes after the previous match, so the matches come left to right.
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        const int32_t start = matcher->start(status);
        match.range = {start, matcher->end(status) - start};
        for (int32_t g = 1; g <= groupCount; ++g) {
            const int32_t gs = matcher->start(g, status);
            // ICU reports -1 as the start of a group that took no part in the match.
            if (gs < 0)
                match.groups.append(std::nullopt);
            else
                match.groups.append(TextRange{gs, matcher->end(g, status) - gs});
        }
        // An error while reading any position stops the search and drops this match; the matches
        // found before it are kept.
        if (U_FAILURE(status))
            break;
        found.append(std::move(match));
    }
    // Reached on every path once a matcher was taken, so the pool always gets it back.
    releaseMatcher(std::move(matcher));
    return found;
}

} // namespace vesko
