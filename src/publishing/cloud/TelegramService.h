#pragma once
// The application's side of the user's Telegram bot, driven through the backend's "telegram-setup" function: the
// bot's status, its pairing link, the loaded conversation, and the operations that set the bot up, hand it an AI
// key, and bring its post proposals in as posts.
//
// Working operations (connectBot, createPairing, disconnectBot, shareAIKey, revokeAIKey, updateSettings,
// sendTestMessage) raise isWorking and leave a failure's French text in lastError. The silent ones (refreshStatus,
// loadHistory, refreshMessages, importProposals) change nothing on failure. Nothing throws to the caller. What the
// service holds belongs to the signed-in user and is forgotten when that user changes. Main thread only; one
// instance, built by the container; the account store is held weakly.
#include "ai/AIProviderKind.h"
#include "backend/AccountStore.h"
#include "backend/http/HttpUrl.h"
#include "model/store/Error.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/cloud/TelegramRecords.h"

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPointer>

#include <functional>
#include <optional>

namespace vesko {

class AccountStore;
class CloudPublishingService;
class SecretStore;
class Settings;
class SupabaseClient;

// A 2xx reply whose "ok" or "disconnected" is false: the backend did not do what was asked.
class TelegramUnconfirmedError : public Error {
public:
    QString message() const override;
};

// The French text shown for a failed bot operation: the backend's known codes, else its own message, else the
// error's text.
QString telegramErrorMessage(const std::exception &error);

// The QR code of `text` (level M) as a `side` × `side` image, modules unsmoothed; a null image when no code can be
// made.
QImage qrCodeImage(const QString &text, int side);

class TelegramService : public ProposalImport {
    Q_OBJECT
public:
    using Status = TelegramStatus;
    using Pairing = TelegramPairing;
    using Message = TelegramMessage;
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;

    static constexpr int historyPageSize = 50;
    static constexpr int refreshPageSize = 20;
    static constexpr int importLimit = 100;

    // `settings` and `secrets` must outlive the service.
    TelegramService(Settings &settings, SecretStore &secrets, QObject *parent = nullptr);
    ~TelegramService() override;

    void setAccount(AccountStore *account);
    AccountStore *account() const { return m_account; }
    // The cloud service whose held ledger takes a copy the import could not take back; held weakly. Without it such a
    // post comes in as the backend's.
    void setCloud(CloudPublishingService *cloud);
    void setUsageEvents(UsageEventSink sink) { m_usageEvents = std::move(sink); }

    const std::optional<Status> &status() const { return m_status; }
    const std::optional<Pairing> &pairing() const { return m_pairing; }
    const QList<Message> &messages() const { return m_messages; }
    bool isWorking() const { return m_isWorking; }
    bool hasMoreHistory() const { return m_hasMoreHistory; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QString> &info() const { return m_info; }

    // The backend client of the signed-in user, looked up at every use; null when nobody is signed in.
    SupabaseClient *serverClient() const;
    // One request to "functions/v1/telegram-setup/<path>"; the reply's JSON object. Throws SupabaseError
    // (notSignedIn without a client), NetworkError, DecodingError.
    QCoro::Task<QJsonObject> request(QString path, QueryItems query, QByteArray method,
                                     std::optional<QJsonObject> body);
    // Runs a working operation: isWorking while it runs, its failure's text in lastError.
    QCoro::Task<> run(std::function<QCoro::Task<>()> operation);

    // Reads the bot's status; tells the bot this computer's time zone when it holds another one.
    QCoro::Task<> refreshStatus();
    QCoro::Task<> connectBot(QString token);
    QCoro::Task<> createPairing();
    QCoro::Task<> disconnectBot();
    QCoro::Task<> shareAIKey(AIProviderKind kind, std::optional<QString> model, std::optional<QString> workspace);
    QCoro::Task<> revokeAIKey();
    // Also sends this computer's time zone, in which the bot reads and shows dates.
    QCoro::Task<> updateSettings(std::optional<bool> enabled, std::optional<qint64> maxPosts);
    // The IANA id of this computer's time zone.
    static QString localTimeZoneID();
    QCoro::Task<> sendTestMessage();
    QCoro::Task<> loadHistory(bool reset);
    QCoro::Task<> refreshMessages();

    // Brings the bot's proposals in as posts. One import at a time: a call while one runs returns at once. The
    // import claims the proposals first, and makes posts only of those the backend gave to its claim: of two
    // computers of one account, one makes each proposal. A claim whose answer is lost, or whose posts could not be
    // saved (said in lastError), is sent again at the next import and given the same proposals. A proposal planned
    // for the cloud while the cloud is switched off here is taken back from the backend and becomes a post this
    // computer publishes; one the backend keeps (it began it) comes in as its own. When the take-back goes unanswered
    // the backend may hold the copy or not: the post comes in held by the cloud service's ledger, as a push whose
    // answer was lost, and is this computer's once a state pull no longer lists it.
    QCoro::Task<> importProposals(ModelContext &context) override;

Q_SIGNALS:
    void statusChanged();
    void pairingChanged();
    void messagesChanged();
    void isWorkingChanged();
    void hasMoreHistoryChanged();
    void lastErrorChanged();
    void infoChanged();

private:
    void setStatus(const std::optional<Status> &value);
    void setPairing(const std::optional<Pairing> &value);
    void setMessages(const QList<Message> &value);
    void setIsWorking(bool value);
    void setHasMoreHistory(bool value);
    void setLastError(const std::optional<QString> &value);
    void setInfo(const std::optional<QString> &value);
    void followUser();

    Settings &m_settings;
    SecretStore &m_secrets;
    QPointer<AccountStore> m_account;
    QPointer<CloudPublishingService> m_cloud;
    UsageEventSink m_usageEvents;
    QString m_userID;
    bool m_importing = false;

    std::optional<Status> m_status;
    std::optional<Pairing> m_pairing;
    QList<Message> m_messages;
    bool m_isWorking = false;
    bool m_hasMoreHistory = true;
    std::optional<QString> m_lastError;
    std::optional<QString> m_info;
};

} // namespace vesko
