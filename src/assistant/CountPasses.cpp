// Passes that read the number of posts ("3 posts", "deux publications") and the capital letter X
// as a network ("sur X").
#include "assistant/ExtractionPasses.h"
#include "assistant/ExtractionPatterns.h"
#include "assistant/PromptWordTables.h"

using namespace Qt::StringLiterals;

namespace vesko::extraction {

namespace {

// The words of text between from and to, separated by white space, left to right.
QList<TextRange> wordsIn(QStringView text, qsizetype from, qsizetype to)
{
    QList<TextRange> words;
    qsizetype i = from;
    while (i < to) {
        while (i < to && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < to && !text[i].isSpace())
            ++i;
        if (i > start)
            words.append({start, i - start});
    }
    return words;
}

} // namespace

void findCounts(State &state)
{
    const auto &quantities = PromptWords::derived().quantityWords;
    for (const auto &m : patterns().postCount.matches(state.text())) {
        const auto firstNumber = m.group(1);
        if (!firstNumber)
            continue;
        TextRange numberRange = *firstNumber;
        auto number = state.number(numberRange, true);
        // The words after the number, the noun last. Article-like words are number words too ("um",
        // "ein", "un"): a number nearer to the noun is the count ("bitte um drei Beiträge").
        const QList<TextRange> after = wordsIn(state.text(), numberRange.end(), m.range.end());
        qsizetype next = 0;
        for (qsizetype i = 0; i + 1 < after.size(); ++i) {
            if (const auto nearer = state.number(after[i], true)) {
                numberRange = after[i];
                number = nearer;
                next = i + 1;
            }
        }
        // A number directly before a quantity noun counts groups, not posts ("ein paar Beiträge",
        // "une dizaine de posts"): no count at all.
        if (next < after.size()
            && quantities.contains(foldForSearch(state.text().sliced(after[next].location, after[next].length))))
            continue;
        if (!number || *number < 1)
            continue;
        // The badge covers the number only, not the noun.
        PromptEntity e = state.entity(PromptEntity::Kind::count, numberRange);
        e.number = number;
        state.add(std::move(e));
    }
}

void findXNetwork(State &state)
{
    for (const auto &m : patterns().xNetwork.matches(state.text())) {
        PromptEntity e = state.entity(PromptEntity::Kind::platform, m.range);
        e.platform = u"x"_s;
        state.add(std::move(e));
    }
}

} // namespace vesko::extraction
