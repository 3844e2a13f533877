/*
 * Drives the Telegram section over a TelegramService it may not always have. appear runs a
 * coroutine that refreshes the status, shows the stored limit and picks an AI kind. When paired,
 * the coroutine also loads history and imports proposals. A generation counter makes a load from
 * an earlier appearance stop at its next check. The timer calls refreshTick, which runs one
 * request at a time: messages when paired, the status when only connected. followStatus restarts
 * the timer's period when the pairing state changes. Actions are refused while isBusy. Limit
 * changes go through a single pending slot drained by pumpMaxPosts.
 */
#include "ui/settings/TelegramSettingsController.h"

#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "model/Settings.h"
#include "publishing/cloud/TelegramService.h"
#include "ui/settings/TelegramSettingsRules.h"
#include "ui/settings/TelegramText.h"

#include <QCoroTask>
#include <QDesktopServices>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

std::optional<QString> telegramControllerSetting(const Settings &settings, const QString &key)
{
    // A missing key gives nullopt, which is distinct from stored empty text.
    if (!settings.contains(key))
        return std::nullopt;
    return settings.text(key);
}

} // namespace

TelegramSettingsController::TelegramSettingsController(TelegramSettingsServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_loop.setInterval(refreshIntervalMs);
    connect(&m_loop, &QTimer::timeout, this, &TelegramSettingsController::refreshTick);
    // These signals are connected only when a service is present at construction.
    if (TelegramService *telegram = m_services.telegram) {
        connect(telegram, &TelegramService::statusChanged, this, &TelegramSettingsController::followStatus);
        // Queued: the next change of the limit starts after the action that just ended has fully returned.
        connect(telegram, &TelegramService::isWorkingChanged, this, &TelegramSettingsController::pumpMaxPosts,
                Qt::QueuedConnection);
    }
}

TelegramSettingsController::~TelegramSettingsController() = default;

bool TelegramSettingsController::isRemote() const
{
    return m_services.account && m_services.account->service().isRemote();
}

bool TelegramSettingsController::isSignedIn() const
{
    return m_services.account && m_services.account->session().has_value();
}

bool TelegramSettingsController::isBusy() const
{
    // A missing service counts as busy, so every action guarded by isBusy does nothing.
    return !m_services.telegram || m_services.telegram->isWorking();
}

std::optional<bool> TelegramSettingsController::pairedKey() const
{
    // Three states: nullopt when there is no service or no status yet, otherwise the paired flag.
    if (!m_services.telegram || !m_services.telegram->status())
        return std::nullopt;
    return m_services.telegram->status()->paired;
}

void TelegramSettingsController::appear()
{
    // A repeated appear while already shown is ignored.
    if (m_shown || !m_services.telegram)
        return;
    m_shown = true;
    const int generation = ++m_generation;
    QPointer<TelegramSettingsController> self(this);
    // The lambda takes its state as parameters instead of captures. The parameters live in the
    // coroutine frame, while the temporary lambda and its captures end with this statement.
    auto load = [](QPointer<TelegramSettingsController> self, QPointer<TelegramService> telegram,
                   int generation) -> QCoro::Task<> {
        // Checked after each await: both objects still exist, no disappear or new appear has
        // happened, and the section is still shown.
        auto current = [&]() { return self && telegram && self->m_generation == generation && self->m_shown; };
        co_await telegram->refreshStatus();
        if (!current())
            co_return;
        if (const auto &status = telegram->status()) {
            // The stored value is shown, not sent: opening the section changes nothing on the bot.
            self->m_maxPosts = int(std::clamp<qint64>(status->maxPosts, TelegramSettingsRules::maxPostsMinimum,
                                                      TelegramSettingsRules::maxPostsMaximum));
            Q_EMIT self->maxPostsChanged();
        }
        const QList<AIProviderKind> shareable = self->shareableProviders();
        // Chooses the first provider with a stored key, or claude when none has one.
        self->setAIKind(shareable.isEmpty() ? AIProviderKind::claude : shareable.constFirst());
        // An unpaired bot has no history to load or proposals to import.
        if (!telegram->status() || !telegram->status()->paired)
            co_return;
        co_await telegram->loadHistory(true);
        if (!current())
            co_return;
        co_await telegram->importProposals(self->m_services.context);
    };
    QCoro::connect(load(self, m_services.telegram, generation), this, []() {});
    // The pairing state at start is recorded so that followStatus reacts only to a change.
    m_loopKey = pairedKey();
    m_loop.start();
}

void TelegramSettingsController::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    // Bumping the generation makes a running load stop at its next check.
    ++m_generation;
    m_loop.stop();
}

void TelegramSettingsController::followStatus()
{
    const std::optional<bool> key = pairedKey();
    if (key == m_loopKey)
        return;
    m_loopKey = key;
    // A new pairing state starts a new period, as a new loop would.
    if (m_shown)
        m_loop.start();
}

void TelegramSettingsController::setRefreshInterval(int ms)
{
    m_loop.setInterval(ms);
}

void TelegramSettingsController::refreshTick()
{
    TelegramService *telegram = m_services.telegram;
    // m_refreshing blocks overlap: ticks that arrive while a request runs are skipped.
    if (!m_shown || !telegram || m_refreshing)
        return;
    const auto &status = telegram->status();
    if (!status || (!status->paired && !status->connected))
        return;
    m_refreshing = true;
    // The completion clears the flag; with this as context it does not run if the controller is
    // gone.
    auto done = [this]() { m_refreshing = false; };
    if (status->paired)
        QCoro::connect(telegram->refreshMessages(), this, done);
    else
        QCoro::connect(telegram->refreshStatus(), this, done);
}

void TelegramSettingsController::setAIKind(AIProviderKind kind)
{
    if (kind == m_aiKind)
        return;
    m_aiKind = kind;
    Q_EMIT aiKindChanged();
}

QList<AIProviderKind> TelegramSettingsController::shareableProviders() const
{
    return TelegramSettingsRules::shareableProviders(m_services.secrets);
}

void TelegramSettingsController::connectBot(const QString &token)
{
    // working is passed as false because isBusy has already been checked.
    if (isBusy() || !TelegramSettingsRules::canConnect(token, false))
        return;
    // The service is guarded by a QPointer, so tokenAccepted fires only if it still exists and
    // reports no error.
    QPointer<TelegramService> telegram = m_services.telegram;
    QCoro::connect(telegram->connectBot(token), this, [this, telegram]() {
        if (telegram && !telegram->lastError())
            Q_EMIT tokenAccepted();
    });
}

void TelegramSettingsController::disconnectBot()
{
    if (!isBusy())
        QCoro::connect(m_services.telegram->disconnectBot(), this, []() {});
}

void TelegramSettingsController::createPairing()
{
    if (!isBusy())
        QCoro::connect(m_services.telegram->createPairing(), this, []() {});
}

void TelegramSettingsController::sendTestMessage()
{
    if (!isBusy())
        QCoro::connect(m_services.telegram->sendTestMessage(), this, []() {});
}

void TelegramSettingsController::shareAIKey()
{
    if (isBusy())
        return;
    // Read at the moment of the click: the AI section may have changed them since the section was built.
    const std::optional<QString> model = telegramControllerSetting(m_services.settings, textModelKey(m_aiKind));
    // The model and workspace keys depend on the chosen kind; a missing setting is sent as
    // nullopt.
    const std::optional<QString> workspace = telegramControllerSetting(m_services.settings, workspaceKey(m_aiKind));
    QCoro::connect(m_services.telegram->shareAIKey(m_aiKind, model, workspace), this, []() {});
}

void TelegramSettingsController::revokeAIKey()
{
    if (!isBusy())
        QCoro::connect(m_services.telegram->revokeAIKey(), this, []() {});
}

void TelegramSettingsController::setBotEnabled(bool enabled)
{
    if (!isBusy())
        QCoro::connect(m_services.telegram->updateSettings(enabled, std::nullopt), this, []() {});
}

void TelegramSettingsController::setMaxPosts(int value)
{
    // The value is compared after clamping, so input beyond a bound that equals the current limit
    // sends nothing.
    value = std::clamp(value, TelegramSettingsRules::maxPostsMinimum, TelegramSettingsRules::maxPostsMaximum);
    if (value == m_maxPosts)
        return;
    m_maxPosts = value;
    Q_EMIT maxPostsChanged();
    // Only the latest value is kept pending.
    m_pendingMaxPosts = value;
    pumpMaxPosts();
}

void TelegramSettingsController::pumpMaxPosts()
{
    // The pump waits while a send is in flight or the service is busy. The queued isWorkingChanged
    // connection calls it again. Example: 5, 6 and 7 set quickly send 5 first; 7 replaces 6 and
    // goes when 5 ends.
    if (!m_pendingMaxPosts || m_sendingMaxPosts || isBusy())
        return;
    // Taking the value clears the slot, so a change made during the send fills it anew.
    const int value = *std::exchange(m_pendingMaxPosts, std::nullopt);
    m_sendingMaxPosts = true;
    QCoro::connect(m_services.telegram->updateSettings(std::nullopt, value), this, [this]() {
        // The completion clears the in-flight flag and drains any value that arrived meanwhile.
        m_sendingMaxPosts = false;
        pumpMaxPosts();
    });
}

void TelegramSettingsController::importProposals()
{
    if (m_services.telegram)
        QCoro::connect(m_services.telegram->importProposals(m_services.context), this, []() {});
}

void TelegramSettingsController::loadOlder()
{
    // Only one older page loads at a time; loadingOlderChanged lets the view disable its button.
    if (!m_services.telegram || m_loadingOlder)
        return;
    m_loadingOlder = true;
    Q_EMIT loadingOlderChanged();
    QCoro::connect(m_services.telegram->loadHistory(false), this, [this]() {
        m_loadingOlder = false;
        Q_EMIT loadingOlderChanged();
    });
}

bool TelegramSettingsController::openLink(const QUrl &url) const
{
    // URLs that TelegramLinks refuses are never handed to an opener.
    if (!TelegramLinks::isOpenable(url))
        return false;
    // An injected opener takes precedence; an empty one falls back to the desktop handler.
    return m_services.openLink ? m_services.openLink(url) : QDesktopServices::openUrl(url);
}

bool TelegramSettingsController::openBotFather() const
{
    return openLink(TelegramLinks::botFather());
}

bool TelegramSettingsController::openPairingLink() const
{
    if (!m_services.telegram || !m_services.telegram->pairing())
        return false;
    // Parsed in strict mode, then checked by openLink like any other link.
    return openLink(QUrl(m_services.telegram->pairing()->deepLink, QUrl::StrictMode));
}

} // namespace vesko
