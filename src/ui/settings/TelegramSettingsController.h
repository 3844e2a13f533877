#pragma once
// The Telegram section's work apart from its widgets: the load made when the section comes on screen, the refresh
// every 8 seconds while it is shown, and the actions, each refused while the service is busy. The bot's limit is
// sent one change at a time, in order; a change made while one is on its way goes when it ends, with the latest
// value. Everything runs on the main thread; a completion arriving after the controller is gone changes nothing.
#include "ai/AIProviderKind.h"
#include "publishing/cloud/TelegramService.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesko {

class AccountStore;
class ModelContext;
class SecretStore;
class Settings;

// What the section is handed. References outlive it.
struct TelegramSettingsServices {
    using LinkOpener = std::function<bool(const QUrl &)>;

    QPointer<TelegramService> telegram;
    AccountStore *account = nullptr;
    SecretStore &secrets; // where the AI keys are
    Settings &settings;   // the AI models and workspace
    ModelContext &context;
    LinkOpener openLink; // empty: the desktop's default handler
};

class TelegramSettingsController : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 8000;

    explicit TelegramSettingsController(TelegramSettingsServices services, QObject *parent = nullptr);
    ~TelegramSettingsController() override;

    const TelegramSettingsServices &services() const { return m_services; }
    TelegramService *telegram() const { return m_services.telegram; }

    // The section came on screen: the initial load, then the refresh loop. Leaving stops both.
    void appear();
    void disappear();
    bool isShown() const { return m_shown; }

    bool isRemote() const;
    bool isSignedIn() const;
    // The service runs one of its actions: every control that would start another waits.
    bool isBusy() const;

    int maxPosts() const { return m_maxPosts; }
    AIProviderKind aiKind() const { return m_aiKind; }
    void setAIKind(AIProviderKind kind);
    QList<AIProviderKind> shareableProviders() const;

    void connectBot(const QString &token);
    void disconnectBot();
    void createPairing();
    void sendTestMessage();
    void shareAIKey();
    void revokeAIKey();
    void setBotEnabled(bool enabled);
    // The stepper's value, clamped to its range; sent to the bot unless unchanged.
    void setMaxPosts(int value);
    void importProposals();
    void loadOlder();
    bool isLoadingOlder() const { return m_loadingOlder; }

    bool openBotFather() const;
    // Opens the pairing's link when it is one Telegram may open; false otherwise.
    bool openPairingLink() const;

    // The refresh loop.
    bool isLooping() const { return m_loop.isActive(); }
    bool isRefreshing() const { return m_refreshing; }
    void setRefreshInterval(int ms);
    // One period of the loop; skipped while the previous period's request runs.
    void refreshTick();

Q_SIGNALS:
    void maxPostsChanged();
    void aiKindChanged();
    void tokenAccepted();
    void loadingOlderChanged();

private:
    void pumpMaxPosts();
    void followStatus();
    std::optional<bool> pairedKey() const;
    bool openLink(const QUrl &url) const;

    TelegramSettingsServices m_services;
    int m_maxPosts = 10;
    AIProviderKind m_aiKind = AIProviderKind::claude;
    std::optional<int> m_pendingMaxPosts;
    bool m_sendingMaxPosts = false;
    bool m_loadingOlder = false;
    bool m_shown = false;
    bool m_refreshing = false;
    int m_generation = 0;
    std::optional<bool> m_loopKey;
    QTimer m_loop;
};

} // namespace vesko
