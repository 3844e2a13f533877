#pragma once
// What the Telegram section shows and allows, decided without widgets: which steps are visible and done for a
// status and a pairing, the AI providers whose key may be entrusted to the bot, the labels built from the status,
// and when "Connecter" may be pressed.
#include "ai/AIProviderKind.h"
#include "publishing/cloud/TelegramRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesko {

class SecretStore;

// The steps on screen for one state of the service.
struct TelegramSteps {
    bool signInBanner = false; // no backend or nobody signed in: the banner alone
    bool tokenForm = false;    // step 1 asks for the token
    bool step2 = false;
    bool pairingShown = false; // step 2 shows the pairing's QR code and code
    bool paired = false;       // step 3, the bot settings and the history
    bool step1Done = false;
    bool step2Done = false;
    bool step3Done = false;
    friend bool operator==(const TelegramSteps &, const TelegramSteps &) = default;
};

namespace TelegramSettingsRules {

inline constexpr int tokenMinimumLength = 30;
inline constexpr int maxPostsMinimum = 1;
inline constexpr int maxPostsMaximum = 20;

TelegramSteps steps(bool remote, bool signedIn, const std::optional<TelegramStatus> &status,
                    const std::optional<TelegramPairing> &pairing);

// Claude, OpenAI and Gemini, in this order, each when the keyring holds an item for its key (an empty one too); a
// keyring failure counts as no item.
QList<AIProviderKind> shareableProviders(const SecretStore &secrets);

// "Claude (Anthropic)", "ChatGPT (OpenAI)", "Gemini (Google)", "Modèle local".
QString providerName(AIProviderKind kind);
// The name of a raw provider value from the bot's status; "IA" for none or an unknown value.
QString providerName(const std::optional<QString> &raw);
// "<provider> · <model>", the model empty when the status has none.
QString sharedKeyLabel(const TelegramStatus &status);
QString pairedLabel(const TelegramStatus &status);

bool canConnect(const QString &typedToken, bool working);

} // namespace TelegramSettingsRules

} // namespace vesko
