#pragma once
// Publishes one job the publishing loop claimed, on its network, with the clients the desktop uses: Facebook Page
// media sent as bytes, Instagram and TikTok photos handed over by their public addresses on this server, LinkedIn
// and X through their REST clients, TikTok through its Content Posting client. Media bytes are read from this
// server's storage, never fetched from an address.
//
// X and TikTok tokens are renewed before use when fewer than two minutes remain: one instance renews a connection
// at a time (it marks the connection's row as being renewed by it; the others wait and read the renewed token), and
// the new pair is stored sealed on the connection. A LinkedIn or Meta token that expired, or a renewal the network
// refuses, fails the job with a French line asking to reconnect the account.
//
// publish() never throws: every failure is an Outcome with its French text. The publisher must outlive its calls;
// `database`, `box`, `network` and `config` must outlive it.
#include "model/social/PublishableMedia.h"
#include "publishing/platforms/Sleeper.h"
#include "server/PublishingLoop.h"
#include "server/ServerConfig.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <functional>
#include <memory>
#include <optional>

namespace vesko {

class HttpClient;
class LinkedInAPIClient;
class MetaGraphClient;
class TikTokPostingClient;
class XAPIClient;

class CloudPublisher {
public:
    // Where the stored media are: the file of an object path, and its public address.
    struct Storage {
        std::function<QString(const QString &path)> file;
        std::function<QString(const QString &path)> publicAddress;
    };
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::seconds refreshMargin{120};
    // How long a renewal may hold a connection before another instance may renew it instead.
    static constexpr std::chrono::seconds refreshHold{60};

    CloudPublisher(Database &database, const SecretBox &box, QNetworkAccessManager &network, const ServerConfig &config,
                   Storage storage, QString instanceId, Clock clock = {}, Sleeper sleeper = {});
    ~CloudPublisher();

    QCoro::Task<PublishingLoop::Outcome> publish(PublishingLoop::Job job);

    // "La connexion à <network> a expiré : reconnecte le compte dans l'application."
    static QString reconnectText(const QString &network);

    // The desktop renews the same X grant as this server, and X spends a refresh token once. A refresh token that
    // is the current one of one of the user's X connections is renewed here as a publication would renew it, and
    // the new record is stored on the connection; a former one gets the connection's current record. Nothing for
    // any other token. Throws what a renewal throws.
    QCoro::Task<std::optional<QJsonObject>> sharedXRecord(QString userId, QString refreshToken);
    // True when `record`'s refresh token is a former one of the stored X connection: a registration that sends it
    // must not replace the newer pair stored since.
    bool isFormerXRecord(const QString &userId, const QString &externalId, const QJsonObject &record);
    // The record of a connection's token: X and TikTok keep JSON records, the others a plain token (as
    // {"accessToken"}).
    static QJsonObject tokenRecord(const QString &token);
    // The object path of a stored medium named by its public address, whatever its scheme and host (the server's
    // public address may have changed since the medium was uploaded); empty when it names no stored medium.
    static QString mediaObjectPath(const QString &address);

private:
    QCoro::Task<PublishingLoop::Outcome> send(PublishingLoop::Job job);
    // The job's media: bytes read from storage and, per image, its public address.
    void readMedia(const PublishingLoop::Job &job, QList<PublishableMedia> &media, QList<QUrl> &imageAddresses,
                   QList<QUrl> &videoAddresses) const;
    // The connection's token record, renewed first when it is due (X and TikTok), or while it still holds the
    // refresh token `renewIfHolding`.
    QCoro::Task<QJsonObject> freshRecord(PublishingLoop::Job job, QString renewIfHolding = {});
    QCoro::Task<QJsonObject> renew(QString platform, QJsonObject record);
    struct StoredToken {
        QString sealed;
        QString former;
        QJsonObject record;
    };
    // Throws the not-connected failure when the connection is gone.
    StoredToken storedToken(const PublishingLoop::Job &job);
    bool markRenewal(const PublishingLoop::Job &job, const StoredToken &stored);
    void storeRenewal(const PublishingLoop::Job &job, const StoredToken &stored,
                      const std::optional<QJsonObject> &renewed);
    bool isDue(const QJsonObject &record, const QString &renewIfHolding) const;
    QCoro::Task<bool> metaTokenExpired(QString token);

    Database &m_db;
    const SecretBox &m_box;
    const ServerConfig &m_config;
    Storage m_storage;
    QString m_instance;
    Clock m_clock;
    Sleeper m_sleeper;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<MetaGraphClient> m_graph;
    std::unique_ptr<LinkedInAPIClient> m_linkedIn;
    std::unique_ptr<XAPIClient> m_x;
    std::unique_ptr<TikTokPostingClient> m_tiktok;
    // Expires with the publisher: a publication resumed after the server stopped touches none of it.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace vesko
