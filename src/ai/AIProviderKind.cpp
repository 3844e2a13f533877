/*
 * Keeps one table row per provider kind, holding its raw value, display name, image and video
 * flags, and setup address. Each per-kind answer reads that row by indexing the table with the
 * enum's value. Capability lists and support checks come from the row's flags. The settings and
 * keyring names come from its raw value. Capability names have no row and are switched on
 * directly.
 */
#include "ai/AIProviderKind.h"

#include <array>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

struct KindInfo {
    AIProviderKind kind;
    const char16_t *raw;
    const char16_t *displayName;
    bool image;
    bool video;
    const char16_t *setupURL;
};

// The on-device provider is a model server on this computer, named for what it is; its setup page is a server's
// download page. Local servers have no common image API, so it offers text only.
constexpr std::array<KindInfo, 4> kKinds{{
    {AIProviderKind::claude, u"claude", u"Claude", false, false, u"https://console.anthropic.com/settings/keys"},
    {AIProviderKind::openai, u"openai", u"OpenAI", true, true, u"https://platform.openai.com/api-keys"},
    {AIProviderKind::gemini, u"gemini", u"Gemini", true, true, u"https://aistudio.google.com/app/apikey"},
    {AIProviderKind::localModel, u"apple", u"Modèle local", false, false, u"https://ollama.com/download"},
}};

const KindInfo &info(AIProviderKind kind)
{
    // at() indexes by enumerator value, so rows must stay in the enum's order. A value outside the
    // four throws std::out_of_range instead of reading past the table.
    return kKinds.at(static_cast<size_t>(kind));
}

} // namespace

QList<AIProviderKind> AIProviderKinds::allCases()
{
    QList<AIProviderKind> all;
    // The order returned is the table's, which is also the enum order that AIService uses as the
    // provider fallback order.
    for (const auto &k : kKinds)
        all.append(k.kind);
    return all;
}

std::optional<AIProviderKind> AIProviderKinds::fromRaw(const QString &raw)
{
    for (const auto &k : kKinds) {
        // The comparison is exact and case-sensitive: "Claude" or " claude" gives nothing, and
        // "apple" gives localModel.
        if (raw == QStringView(k.raw))
            return k.kind;
    }
    return std::nullopt;
}

QString rawValue(AIProviderKind kind)
{
    return QString::fromUtf16(info(kind).raw);
}

QString frenchName(AICapability capability)
{
    switch (capability) {
    case AICapability::text:
        return u"texte"_s;
    case AICapability::image:
        return u"image"_s;
    case AICapability::video:
        return u"vidéo"_s;
    }
    return {};
}

QString rawValue(AICapability capability)
{
    switch (capability) {
    case AICapability::text:
        return u"text"_s;
    case AICapability::image:
        return u"image"_s;
    case AICapability::video:
        return u"video"_s;
    }
    return {};
}

QString displayName(AIProviderKind kind)
{
    return QString::fromUtf16(info(kind).displayName);
}

QList<AICapability> capabilities(AIProviderKind kind)
{
    // Text is always present. OpenAI and Gemini add image then video; Claude and the local model
    // stay at text only.
    QList<AICapability> out{AICapability::text};
    if (info(kind).image)
        out.append(AICapability::image);
    if (info(kind).video)
        out.append(AICapability::video);
    return out;
}

bool supports(AIProviderKind kind, AICapability capability)
{
    // Builds the whole list on each call and then searches it.
    return capabilities(kind).contains(capability);
}

QString textModelKey(AIProviderKind kind)
{
    // The key uses the raw value, so the local model's key ends in ".apple".
    return u"vesko.ai.model.text."_s + rawValue(kind);
}
QString imageModelKey(AIProviderKind kind)
{
    return u"vesko.ai.model.image."_s + rawValue(kind);
}
QString workspaceKey(AIProviderKind kind)
{
    return u"vesko.ai.workspace."_s + rawValue(kind);
}
QString apiKeyAccount(AIProviderKind kind)
{
    return u"ai.apikey."_s + rawValue(kind);
}
QUrl setupURL(AIProviderKind kind)
{
    return QUrl(QString::fromUtf16(info(kind).setupURL));
}

} // namespace vesko
