#include "ui/common/AIProviderLabels.h"

#include <algorithm>
#include <iterator>

namespace vesko {

namespace {

struct AIProviderLabel {
    AIProviderKind kind;
    const char16_t *title;
    const char16_t *symbol;
    const char16_t *keyStart;
};

constexpr AIProviderLabel kAIProviderLabels[] = {
    {AIProviderKind::claude, u"Claude (Anthropic)", u"sparkle", u"sk-ant-…"},
    {AIProviderKind::openai, u"ChatGPT (OpenAI)", u"circle.hexagongrid.fill", u"sk-…"},
    {AIProviderKind::gemini, u"Gemini (Google)", u"diamond.fill", u"AIza…"},
    {AIProviderKind::localModel, u"Modèle local", u"apple.intelligence", u""},
};

// The kind's labels; the local model's for a value outside the enumeration.
const AIProviderLabel &aiProviderLabel(AIProviderKind kind)
{
    const auto *found = std::find_if(std::begin(kAIProviderLabels), std::end(kAIProviderLabels),
                                     [kind](const AIProviderLabel &label) { return label.kind == kind; });
    return found != std::end(kAIProviderLabels) ? *found : kAIProviderLabels[std::size(kAIProviderLabels) - 1];
}

} // namespace

QString aiProviderTitle(AIProviderKind kind)
{
    const AIProviderLabel &label = aiProviderLabel(kind);
    return label.kind == kind ? QString::fromUtf16(label.title) : QString();
}

QString aiProviderSymbol(AIProviderKind kind)
{
    return QString::fromUtf16(aiProviderLabel(kind).symbol);
}

QString aiProviderKeyPlaceholder(AIProviderKind kind)
{
    return QString::fromUtf16(aiProviderLabel(kind).keyStart);
}

} // namespace vesko
