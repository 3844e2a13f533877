// The working state shared by the passes of one extraction, and the reading of captured numbers.
#include "assistant/ExtractionPasses.h"
#include "assistant/PromptWordTables.h"

#include <algorithm>

namespace vesko::extraction {

// Each UTF-16 code unit of the text gets one flag in m_taken, all clear at first; add and reserve
// set them, and isFree reads them, so passes that run later see the text that earlier passes
// claimed.
State::State(QStringView text, const CalendarContext &calendar, const QDateTime &now)
    : m_text(text)
    , m_folded(text)
    , m_calendar(calendar)
    , m_today(calendar.startOfDay(now))
    , m_taken(size_t(text.size()), false)
{
}

PromptEntity State::entity(PromptEntity::Kind kind, TextRange range) const
{
    PromptEntity e;
    e.kind = kind;
    e.range = range;
    // The range must lie inside the text, as sliced requires; nothing here checks it.
    e.text = m_text.sliced(range.location, range.length).toString();
    return e;
}

bool State::isFree(TextRange range) const
{
    // An empty range, a negative start, or a range that runs past the text counts as not free, so
    // add refuses it and reserve ignores it.
    if (range.length < 1 || range.location < 0 || range.end() > m_text.size())
        return false;
    for (qsizetype i = range.location; i < range.end(); ++i) {
        if (m_taken[size_t(i)])
            return false;
    }
    return true;
}

void State::take(TextRange range)
{
    // No bounds check here: add and reserve call this only for ranges that isFree has accepted.
    std::fill(m_taken.begin() + range.location, m_taken.begin() + range.end(), true);
}

bool State::add(PromptEntity entity)
{
    // First come, first kept. An entity that overlaps any unit already taken by an earlier add or
    // reserve is dropped, and false is returned, so the order of the passes decides which reading
    // of shared text wins.
    if (!isFree(entity.range))
        return false;
    take(entity.range);
    m_kept.append(std::move(entity));
    return true;
}

std::optional<int> State::number(const std::optional<TextRange> &range, bool allowWords) const
{
    if (!range)
        return std::nullopt;
    // A group that took no part in the match gives no number.
    return readNumber(m_text.sliced(range->location, range->length), allowWords);
}

void State::reserve(TextRange range)
{
    // Marks the text as taken without keeping an entity. A range that overlaps taken text even in
    // part is left entirely unmarked.
    if (isFree(range))
        take(range);
}

bool State::containsAnyFolded(const QStringList &foldedWords) const
{
    const QStringView folded = m_folded.folded();
    // This is a plain substring test on the folded text, not a word match, so a word inside a
    // longer word also counts.
    return std::any_of(foldedWords.cbegin(), foldedWords.cend(),
                       [&](const QString &word) { return folded.contains(word); });
}

bool State::hasNumberAfterWordEnding(const QStringList &foldedEndings) const
{
    // Starts at 1 because the digit must follow a space. Example: in "a las 18", the 1 at index 6
    // follows a space, the word before that space is "las", and it ends with the ending "las", so
    // the result is true.
    for (qsizetype i = 1; i < m_text.size(); ++i) {
        // A pattern's \d is any decimal digit, also one outside the basic plane.
        const QChar unit = m_text[i];
        const char32_t codePoint = unit.isHighSurrogate() && i + 1 < m_text.size() && m_text[i + 1].isLowSurrogate()
                                       ? QChar::surrogateToUcs4(unit, m_text[i + 1])
                                       : unit.unicode();
        if (!QChar::isDigit(codePoint) || !m_text[i - 1].isSpace())
            continue;
        // Steps back over the whole run of spaces, then over the word before it. When only spaces
        // come before the digit, start equals end and the digit is skipped.
        qsizetype end = i - 1;
        while (end > 0 && m_text[end - 1].isSpace())
            --end;
        qsizetype start = end;
        while (start > 0 && !m_text[start - 1].isSpace())
            --start;
        if (start == end)
            continue;
        const QString word = foldForSearch(m_text.sliced(start, end - start));
        if (std::any_of(foldedEndings.cbegin(), foldedEndings.cend(),
                        [&](const QString &ending) { return word.endsWith(ending); }))
            return true;
    }
    return false;
}

QList<PromptEntity> State::takeSorted()
{
    // Stable, so entities that start at the same place keep the order in which they were added.
    // The kept list is then moved out to the caller.
    std::stable_sort(m_kept.begin(), m_kept.end(),
                     [](const PromptEntity &a, const PromptEntity &b) { return a.range.location < b.range.location; });
    return std::move(m_kept);
}

std::optional<int> readNumber(QStringView piece, bool allowWords)
{
    if (piece.isEmpty())
        return std::nullopt;
    int value = 0;
    bool digits = true;
    for (const QChar c : piece) {
        // digitValue reads any Unicode decimal digit in the basic plane. Example: "18" gives 1,
        // then 1 × 10 + 8 = 18. A digit outside that plane is two surrogates with no digit value,
        // so it falls through to the word lookup.
        const int digit = c.digitValue();
        if (digit < 0) {
            digits = false;
            break;
        }
        value = value * 10 + digit;
    }
    if (digits)
        return value;
    if (!allowWords)
        return std::nullopt;
    const auto &words = PromptWords::derived().numberByWord;
    // The piece is lower-cased but not folded, so its accents must match the table's keys exactly.
    const auto it = words.constFind(piece.toString().toLower());
    if (it == words.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace vesko::extraction
