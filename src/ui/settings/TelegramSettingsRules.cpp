/*
 * Pure rules for the Telegram section: step flags derived from sign-in, connection, pairing and
 * AI-key state, providers that have a stored key, provider and status labels, and the token length
 * check.
 */
#include "ui/settings/TelegramSettingsRules.h"

#include "model/SecretStore.h"
#include "ui/common/AIProviderLabels.h"

using namespace Qt::StringLiterals;

namespace vesko {

TelegramSteps TelegramSettingsRules::steps(bool remote, bool signedIn, const std::optional<TelegramStatus> &status,
                                           const std::optional<TelegramPairing> &pairing)
{
    TelegramSteps out;
    // Without a remote, signed-in account, only the banner flag is set and every step flag keeps
    // its default.
    if (!remote || !signedIn) {
        out.signInBanner = true;
        return out;
    }
    const bool connected = status && status->connected;
    const bool paired = status && status->paired;
    out.step1Done = connected;
    // The token form stays until the bot is connected and its username is known.
    out.tokenForm = !connected || !status->botUsername;
    out.step2 = connected;
    out.step2Done = paired;
    // The pairing details show only between connecting and pairing, and only once a pairing
    // exists.
    out.pairingShown = connected && !paired && pairing.has_value();
    out.paired = paired;
    // Step 3 counts as done only when the bot is paired and has an AI key.
    out.step3Done = paired && status->hasAiKey;
    return out;
}

QList<AIProviderKind> TelegramSettingsRules::shareableProviders(const SecretStore &secrets)
{
    QList<AIProviderKind> out;
    for (AIProviderKind kind : {AIProviderKind::claude, AIProviderKind::openai, AIProviderKind::gemini}) {
        // A read that throws counts as no key, so one failing provider does not drop the others.
        try {
            if (secrets.read(apiKeyAccount(kind)).has_value())
                out.append(kind);
        } catch (...) {
        }
    }
    return out;
}

QString TelegramSettingsRules::providerName(AIProviderKind kind)
{
    const QString title = aiProviderTitle(kind);
    // A kind without a title is named "IA".
    return title.isEmpty() ? u"IA"_s : title;
}

QString TelegramSettingsRules::providerName(const std::optional<QString> &raw)
{
    const std::optional<AIProviderKind> kind = raw ? AIProviderKinds::fromRaw(*raw) : std::nullopt;
    // A missing or unrecognised raw value is also named "IA".
    return kind ? providerName(*kind) : u"IA"_s;
}

QString TelegramSettingsRules::sharedKeyLabel(const TelegramStatus &status)
{
    // With no model, the label ends with the separator.
    return providerName(status.aiProvider) + u" · "_s + status.aiModel.value_or(QString());
}

QString TelegramSettingsRules::pairedLabel(const TelegramStatus &status)
{
    return u"Appairé avec "_s + status.chatName.value_or(u"ton compte"_s);
}

bool TelegramSettingsRules::canConnect(const QString &typedToken, bool working)
{
    // The token only needs to reach the minimum length, and no action may be running.
    return typedToken.size() >= tokenMinimumLength && !working;
}

} // namespace vesko
