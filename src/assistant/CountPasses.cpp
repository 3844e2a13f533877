// Passes that read the number of posts ("3 posts", "deux publications") and the capital letter X
// as a network ("sur X").
#include "assistant/ExtractionPasses.h"
#include "assistant/ExtractionPatterns.h"

using namespace Qt::StringLiterals;

namespace vesko::extraction {

void findCounts(State &state)
{
    for (const auto &m : patterns().postCount.matches(state.text())) {
        const auto numberRange = m.group(1);
        if (!numberRange)
            continue;
        const auto number = state.number(numberRange, true);
        if (!number || *number < 1)
            continue;
        // The badge covers the number only, not the noun.
        PromptEntity e = state.entity(PromptEntity::Kind::count, *numberRange);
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
