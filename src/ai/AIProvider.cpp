#include "ai/AIProvider.h"

namespace vesko {

QCoro::Task<std::optional<QString>> AIProvider::researchNews(AIResearchRequest)
{
    co_return std::nullopt;
}

} // namespace vesko
