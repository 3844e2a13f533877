#pragma once
// "Publication": cloud publishing (switch, state, "Synchroniser"), automatic publishing, the automatic Instagram
// visual, the assistant's limit, launch at login and the journal of the scheduler's recent publications.
//
// Every switch and the limit are kept in the settings file, confirmed, when the user moves them; a file that refuses
// the change puts the control back to the stored value and says why in the red banner of its card (the cloud card's
// banner for the cloud switch). Switching the cloud off is stored first, then takes back from the backend the posts
// it would still publish (the switch is disabled meanwhile); refused, nothing is taken back. Posts that could not be
// taken back are counted and named in an orange banner, which shrinks as the cloud service confirms their withdrawal
// (its own retries) and goes once none is left. "Synchroniser" asks the scheduler for a synchronisation of its own
// (syncNow), so every press syncs; while one runs (the scheduler's whole cloud step, its Telegram import included, or
// the service's run) the button is disabled, so that a press never piles a step behind one the server holds, and the
// badge pulses. « Dernière synchro » and the count are those of the last run that went through.
// The login item is read from and written to the autostart entry; a refusal shows its message and the switch stays
// as it was. Completions after the page is gone change nothing.
#include "ui/settings/SettingsServices.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QTimer;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class CardFrame;
class MotionPulse;
class SectionLabel;
class StatusBanner;
class Stepper;
class ThemedButton;
class ToggleSwitch;

class PublishingSettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPostsMinimum = 1;
    static constexpr int maxPostsMaximum = 30;
    static constexpr int maxPostsDefault = 10;

    explicit PublishingSettingsSection(const SettingsServices &services, QWidget *parent = nullptr);

    ToggleSwitch *cloudSwitch() const { return m_cloudSwitch; }
    ToggleSwitch *autoPublishSwitch() const { return m_autoPublish; }
    ToggleSwitch *autoVisualSwitch() const { return m_autoVisual; }
    ToggleSwitch *launchAtLoginSwitch() const { return m_launchAtLogin; }
    Stepper *maxPostsStepper() const { return m_maxPosts; }
    ThemedButton *syncButton() const { return m_sync; }
    QWidget *statusRow() const { return m_statusRow; }
    // The cloud badge pulses while a synchronisation runs (the scheduler's cloud step or the service's run).
    MotionPulse *badgePulse() const { return m_badgePulse; }
    QLabel *statusLabel() const { return m_statusLabel; }
    // "· Dernière synchro …", beside the count.
    QLabel *lastSyncLabel() const { return m_lastSync; }
    StatusBanner *cloudErrorBanner() const { return m_cloudError; }
    // The cloud card's banner: the cloud switch refused by the settings file, or posts not taken back.
    StatusBanner *withdrawalBanner() const { return m_withdrawal; }
    // Under the settings card: the refusals of its switches and of the limit.
    StatusBanner *settingsErrorBanner() const { return m_settingsError; }
    SectionLabel *journalLabel() const { return m_journalLabel; }
    QWidget *journal() const { return m_journal; }
    bool isWithdrawing() const { return m_withdrawing; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildCloudCard();
    QWidget *buildSettingsCard();
    void setCloudEnabled(bool enabled);
    void setLaunchAtLogin(bool enabled);
    bool readLaunchAtLogin() const;
    void refreshCloud();
    // The orange banner names what the cloud service still has not confirmed taken back; none: it goes.
    void showUnconfirmedWithdrawals(int failures);
    // The banner says what the service names now, when it still follows its confirmations.
    void followUnconfirmedWithdrawals();
    void refreshJournal();

    SettingsServices m_services;
    bool m_withdrawing = false;
    // The cloud card's banner names posts not taken back: it follows the cloud service's confirmations.
    bool m_namesUnconfirmed = false;
    // Gathers the confirmations of a burst into one update of the banner.
    QTimer *m_followWithdrawals = nullptr;
    QWidget *m_badge = nullptr;
    MotionPulse *m_badgePulse = nullptr;
    ToggleSwitch *m_cloudSwitch = nullptr;
    QWidget *m_statusRow = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_lastSync = nullptr;
    ThemedButton *m_sync = nullptr;
    StatusBanner *m_cloudError = nullptr;
    StatusBanner *m_withdrawal = nullptr;
    ToggleSwitch *m_autoPublish = nullptr;
    ToggleSwitch *m_autoVisual = nullptr;
    Stepper *m_maxPosts = nullptr;
    ToggleSwitch *m_launchAtLogin = nullptr;
    StatusBanner *m_settingsError = nullptr;
    SectionLabel *m_journalLabel = nullptr;
    QWidget *m_journal = nullptr;
    QVBoxLayout *m_journalLayout = nullptr;
};

} // namespace vesko
