#pragma once
// The "Telegram" section: a header, then the numbered steps that link the user's own bot (its token, the pairing
// of the user's Telegram account, an AI key entrusted to the bot), the bot's settings and the history, and the
// service's error and success banners. What is shown follows the service's observed state; the work is the
// controller's. While the section is on screen it refreshes every 8 seconds; hidden or destroyed, it stops.
#include "publishing/cloud/TelegramRecords.h"
#include "ui/settings/TelegramSettingsController.h"
#include "ui/settings/TelegramSettingsRules.h"

#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

namespace vesko {

struct SettingsServices;
class Stepper;
class StatusBanner;
class StepCard;
class TelegramHistoryView;
class TelegramQRCode;
class ThemedButton;
class ToggleSwitch;

// Everything the section shows, as read from the account store and the service.
struct TelegramSnapshot {
    bool remote = false;
    bool signedIn = false;
    std::optional<TelegramStatus> status;
    std::optional<TelegramPairing> pairing;
    QList<TelegramMessage> messages;
    bool hasMoreHistory = true;
    bool working = false;
    std::optional<QString> lastError;
    std::optional<QString> info;
};

class TelegramSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit TelegramSettingsSection(TelegramSettingsServices services, QWidget *parent = nullptr);
    static TelegramSettingsServices servicesFrom(const SettingsServices &services);
    ~TelegramSettingsSection() override;

    TelegramSettingsController *controller() const { return m_controller; }
    // Reads the stores again and shows what they hold.
    void refresh();
    // Shows a given state (the section's pictures start from one).
    void apply(const TelegramSnapshot &snapshot);
    const TelegramSteps &steps() const { return m_steps; }

    // The controls, for tests.
    QLineEdit *tokenField() const { return m_token; }
    ThemedButton *connectButton() const { return m_connect; }
    ThemedButton *botFatherButton() const { return m_openBotFather; }
    ThemedButton *disconnectButton() const { return m_disconnect; }
    ThemedButton *pairingButton() const { return m_createPairing; }
    ThemedButton *openPairingButton() const { return m_openPairing; }
    ThemedButton *testButton() const { return m_sendTest; }
    ThemedButton *shareButton() const { return m_share; }
    ThemedButton *revokeButton() const { return m_revoke; }
    QComboBox *providerPicker() const { return m_provider; }
    QCheckBox *consentBox() const { return m_consent; }
    ToggleSwitch *enabledSwitch() const { return m_enabled; }
    Stepper *maxPostsStepper() const { return m_maxPosts; }
    StatusBanner *errorBanner() const { return m_error; }
    StatusBanner *infoBanner() const { return m_info; }
    StatusBanner *signInBanner() const { return m_signIn; }
    StatusBanner *noKeyBanner() const { return m_noKey; }
    TelegramHistoryView *history() const { return m_history; }
    QLabel *pairingCodeLabel() const { return m_pairingCode; }
    QWidget *pairingCodeImage() const;
    QWidget *pairingStep() const;
    QWidget *keyStep() const;
    QWidget *botSettingsCard() const { return m_botSettings; }
    QWidget *historyCard() const { return m_historyCard; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeStep1();
    QWidget *makeStep2();
    QWidget *makeStep3();
    QWidget *makeBotSettings();
    void refreshProviders();
    void updateEnabledStates();

    TelegramSettingsController *m_controller;
    TelegramSteps m_steps;
    TelegramSnapshot m_snapshot;

    StatusBanner *m_signIn = nullptr;
    StepCard *m_step1 = nullptr;
    StepCard *m_step2 = nullptr;
    StepCard *m_step3 = nullptr;
    QWidget *m_botSettings = nullptr;
    QWidget *m_historyCard = nullptr;
    StatusBanner *m_error = nullptr;
    StatusBanner *m_info = nullptr;

    QWidget *m_botRow = nullptr;
    QLabel *m_botName = nullptr;
    ThemedButton *m_disconnect = nullptr;
    QWidget *m_tokenForm = nullptr;
    TelegramQRCode *m_botFatherCode = nullptr;
    ThemedButton *m_openBotFather = nullptr;
    QLineEdit *m_token = nullptr;
    ThemedButton *m_connect = nullptr;

    QWidget *m_pairedRow = nullptr;
    QLabel *m_pairedName = nullptr;
    ThemedButton *m_sendTest = nullptr;
    ThemedButton *m_createPairing = nullptr;
    QWidget *m_pairingRow = nullptr;
    TelegramQRCode *m_pairingCodeImage = nullptr;
    ThemedButton *m_openPairing = nullptr;
    QLabel *m_pairingCode = nullptr;

    QWidget *m_keyRow = nullptr;
    QLabel *m_keyName = nullptr;
    ThemedButton *m_revoke = nullptr;
    QWidget *m_pickerRow = nullptr;
    QComboBox *m_provider = nullptr;
    QCheckBox *m_consent = nullptr;
    ThemedButton *m_share = nullptr;
    StatusBanner *m_noKey = nullptr;

    ToggleSwitch *m_enabled = nullptr;
    Stepper *m_maxPosts = nullptr;
    TelegramHistoryView *m_history = nullptr;
};

} // namespace vesko
