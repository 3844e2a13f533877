/*
 * Sends the cloud publishing loop's jobs to X, TikTok, LinkedIn, Facebook and Instagram on the
 * server's side, and keeps each connection's tokens renewed. publish() wraps send(), which reads
 * the post's media from storage (only objects recorded under the job's user), takes the access
 * token and hands the post to the network's client, turning any exception into an Outcome's French
 * error text. For X and TikTok the token comes from freshRecord(): instances share the
 * cloud_connections row, mark it with refresh_owner and refresh_until before renewing, and record
 * digests of spent refresh tokens in former_refresh so that sharedXRecord() and isFormerXRecord()
 * can recognise them later. After every await, a weak view of m_life is checked so that nothing
 * touches the database or clients once the publisher is gone.
 */
#include "server/CloudPublisher.h"

#include "backend/NetworkError.h"
#include "backend/http/FormBody.h"
#include "backend/http/HttpClient.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "publishing/platforms/PublicationText.h"
#include "publishing/platforms/TokenDates.h"
#include "publishing/platforms/XAPIClient.h"
#include "server/ServerCrypto.h"
#include "server/TikTokPostingClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString cloudPublisherMediaPath = u"/storage/v1/object/public/media/"_s;
// The wait between tries to mark a row another instance holds; freshRecord() stops trying at its
// deadline.
const auto cloudPublisherRetryPause = std::chrono::milliseconds(500);

// A failure whose French sentence is shown as it is.
class CloudPublishFailure : public Error {
public:
    explicit CloudPublishFailure(QString text)
        : m_text(std::move(text))
    {
    }
    QString message() const override { return m_text; }

private:
    QString m_text;
};

// The network refused the connection's token (or its renewal): the account must be connected again.
class CloudTokenRefused : public CloudPublishFailure {
public:
    // Kept as its own type so that publish() can tell it apart and set the outcome's tokenRefused.
    explicit CloudTokenRefused(const QString &network)
        : CloudPublishFailure(CloudPublisher::reconnectText(network))
    {
    }
};

// Any code not listed here, "facebook" included, gives "Facebook".
QString cloudPublisherNetworkName(const QString &platform)
{
    if (platform == u"x")
        return u"X"_s;
    if (platform == u"tiktok")
        return u"TikTok"_s;
    if (platform == u"linkedin")
        return u"LinkedIn"_s;
    if (platform == u"instagram")
        return u"Instagram"_s;
    return u"Facebook"_s;
}

// A configured address counts only when it is valid and has a host; anything else, an empty one
// for example, leaves the client's default endpoint.
QUrl cloudPublisherApi(const QUrl &configured, const QUrl &fallback)
{
    return configured.isValid() && !configured.host().isEmpty() ? configured : fallback;
}

// Each endpoint starts from the struct's default and is replaced only by a usable configured
// address; the other three builders work the same way.
MetaGraphEndpoints cloudPublisherGraph(const ServerConfig &config)
{
    MetaGraphEndpoints endpoints;
    endpoints.graph = cloudPublisherApi(config.publishing.graph, endpoints.graph);
    endpoints.video = cloudPublisherApi(config.publishing.graphVideo, endpoints.video);
    return endpoints;
}

LinkedInEndpoints cloudPublisherLinkedIn(const ServerConfig &config)
{
    LinkedInEndpoints endpoints;
    endpoints.rest = cloudPublisherApi(config.publishing.linkedIn, endpoints.rest);
    return endpoints;
}

XEndpoints cloudPublisherX(const ServerConfig &config)
{
    XEndpoints endpoints;
    endpoints.api = cloudPublisherApi(config.publishing.x, endpoints.api);
    return endpoints;
}

// TikTok also takes its privacy level and its processing deadline, in seconds, from the
// configuration.
TikTokEndpoints cloudPublisherTikTok(const ServerConfig &config)
{
    TikTokEndpoints endpoints;
    endpoints.api = cloudPublisherApi(config.publishing.tiktok, endpoints.api);
    endpoints.privacyLevel = config.publishing.tiktokPrivacyLevel;
    endpoints.processingDeadline = std::chrono::seconds(config.publishing.tiktokProcessingSeconds);
    return endpoints;
}

// Throws once the publisher is gone: its clients, database and clock went with it.
void cloudPublisherAlive(const std::weak_ptr<int> &life)
{
    // A cancellation, so the job ends like one that was stopped rather than like a network's
    // refusal.
    if (life.expired())
        throw NetworkError::cancelled();
}

} // namespace

QString CloudPublisher::mediaObjectPath(const QString &address)
{
    // The path is fully decoded first, so an encoded ".." segment is decoded before the check
    // below sees it.
    const QString path = QUrl(address).path(QUrl::FullyDecoded);
    const qsizetype at = path.indexOf(cloudPublisherMediaPath);
    // Addresses without the public media prefix give an empty path, which readMedia() refuses.
    if (at < 0)
        return {};
    const QString object = path.mid(at + cloudPublisherMediaPath.size());
    if (object.isEmpty() || object.split(u'/').contains(u".."_s))
        return {};
    return object;
}

namespace {

FormFields cloudPublisherRefreshForm(const QString &platform, const ServerConfig::App &app, const QString &refresh)
{
    FormFields fields;
    // TikTok names its client "client_key" and takes the secret in the form; the others send only
    // client_id, and renew() adds X's Basic authorisation.
    if (platform == u"tiktok") {
        fields.append(formField(u"client_key"_s, app.clientId));
        fields.append(formField(u"client_secret"_s, app.clientSecret));
    } else {
        fields.append(formField(u"client_id"_s, app.clientId));
    }
    fields.append(formField(u"grant_type"_s, u"refresh_token"_s));
    fields.append(formField(u"refresh_token"_s, refresh));
    return fields;
}

// The record after a renewal: the new pair, the expiries counted from `now`, what else the record held kept.
QJsonObject cloudPublisherRenewed(QJsonObject record, const QJsonObject &grant, const QDateTime &now)
{
    record.insert(u"accessToken"_s, grant.value(u"access_token"_s).toString());
    // When the grant carries no new refresh token, the one already in the record is kept.
    if (grant.value(u"refresh_token"_s).isString())
        record.insert(u"refreshToken"_s, grant.value(u"refresh_token"_s));
    // Without expires_in the lifetime is taken as 7200 seconds; with now at 12:00 and expires_in
    // 3600, expiresAt becomes 13:00.
    record.insert(u"expiresAt"_s, internetDateTime(addSeconds(now, grant.value(u"expires_in"_s).toDouble(7200))));
    if (grant.value(u"refresh_expires_in"_s).isDouble())
        record.insert(u"refreshExpiresAt"_s,
                      internetDateTime(addSeconds(now, grant.value(u"refresh_expires_in"_s).toDouble())));
    return record;
}

} // namespace

CloudPublisher::CloudPublisher(Database &database, const SecretBox &box, QNetworkAccessManager &network,
                               const ServerConfig &config, Storage storage, QString instanceId, Clock clock,
                               Sleeper sleeper)
    : m_db(database)
    , m_box(box)
    , m_config(config)
    , m_storage(std::move(storage))
    , m_instance(std::move(instanceId))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_sleeper(sleeper ? std::move(sleeper) : timerSleeper())
    , m_http(std::make_unique<HttpClient>(network))
    , m_graph(std::make_unique<MetaGraphClient>(*m_http, cloudPublisherGraph(config), m_sleeper))
    , m_linkedIn(std::make_unique<LinkedInAPIClient>(*m_http, cloudPublisherLinkedIn(config), m_sleeper))
    , m_x(std::make_unique<XAPIClient>(*m_http, cloudPublisherX(config), m_sleeper))
    , m_tiktok(std::make_unique<TikTokPostingClient>(*m_http, cloudPublisherTikTok(config), m_sleeper))
{
}

CloudPublisher::~CloudPublisher() = default;

// A stored token is either a JSON record holding a string accessToken or a bare token: "abc"
// becomes {"accessToken": "abc"}.
QJsonObject CloudPublisher::tokenRecord(const QString &token)
{
    const QJsonDocument document = QJsonDocument::fromJson(token.toUtf8());
    if (document.isObject() && document.object().value(u"accessToken"_s).isString())
        return document.object();
    return QJsonObject{{u"accessToken"_s, token}};
}

QString CloudPublisher::reconnectText(const QString &network)
{
    return u"La connexion à %1 a expiré : reconnecte le compte dans l'application."_s.arg(network);
}

// Every exception from send() is caught and becomes the outcome's error text; tokenRefused is true
// only for CloudTokenRefused. On success send()'s outcome is returned as it is.
QCoro::Task<PublishingLoop::Outcome> CloudPublisher::publish(PublishingLoop::Job job)
{
    std::exception_ptr failure;
    bool refused = false;
    try {
        co_return co_await send(std::move(job));
    } catch (const CloudTokenRefused &) {
        refused = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    PublishingLoop::Outcome outcome;
    outcome.error = publication::errorText(failure);
    outcome.tokenRefused = refused;
    co_return outcome;
}

// Fills the three lists in the media's order: media gets every item, and each public address goes
// to images or videos by kind. A missing record or file, or one that checkUploadable() rejects,
// throws before anything is sent.
void CloudPublisher::readMedia(const PublishingLoop::Job &job, QList<PublishableMedia> &media,
                               QList<QUrl> &imageAddresses, QList<QUrl> &videoAddresses) const
{
    for (const QJsonValue &value : job.media) {
        const QJsonObject item = value.toObject();
        const QString path = mediaObjectPath(item.value(u"url"_s).toString());
        // Only the user's own stored objects are ever sent.
        if (path.isEmpty()
            || !m_db.scalar(u"SELECT path FROM media WHERE path = ? AND user_id = ?"_s, {path, job.userId}))
            throw SocialError::upload(u"un média du post n'est plus sur le serveur"_s);
        QFile file(m_storage.file(path));
        if (!file.open(QIODevice::ReadOnly))
            throw SocialError::upload(u"un média du post n'est plus sur le serveur"_s);
        const bool video = item.value(u"kind"_s).toString() == u"video";
        PublishableMedia medium{file.readAll(), item.value(u"mimeType"_s).toString(),
                                video ? MediaKind::video : MediaKind::image};
        if (medium.mimeType.isEmpty())
            medium.mimeType = video ? u"video/mp4"_s : u"image/jpeg"_s;
        medium.checkUploadable();
        (video ? videoAddresses : imageAddresses).append(QUrl(m_storage.publicAddress(path)));
        media.append(std::move(medium));
    }
}

QCoro::Task<PublishingLoop::Outcome> CloudPublisher::send(PublishingLoop::Job job)
{
    QList<PublishableMedia> media;
    QList<QUrl> images;
    QList<QUrl> videos;
    readMedia(job, media, images, videos);
    PublishingLoop::Outcome outcome;
    outcome.published = true;
    const QString network = cloudPublisherNetworkName(job.platform);
    const std::weak_ptr<int> life = m_life;

    // X and TikTok tokens are renewed here when due; the other networks use the token the job
    // carries, unrenewed.
    if (job.platform == u"x" || job.platform == u"tiktok") {
        const QJsonObject record = co_await freshRecord(job);
        cloudPublisherAlive(life);
        const QString token = record.value(u"accessToken"_s).toString();
        if (job.platform == u"x") {
            outcome.platformPostId = co_await m_x->post(token, job.text, media);
            const QString username = record.value(u"username"_s).toString();
            // The record's username is preferred; without one the handle comes from the display
            // name.
            outcome.permalink = publication::xPermalink(
                username.isEmpty() ? publication::xHandle(job.displayName) : username, outcome.platformPostId);
        } else {
            const TikTokPostingClient::Published published = co_await m_tiktok->post(token, job.text, media, images);
            // TikTok's post id when it gave one, otherwise its publish id.
            outcome.platformPostId = published.postId.isEmpty() ? published.publishId : published.postId;
        }
        co_return outcome;
    }

    const QString token = tokenRecord(job.token).value(u"accessToken"_s).toString();
    // Only graph and upload errors are held here, to check below whether an expired token caused
    // them; other errors leave at once.
    std::optional<SocialError> refused;
    try {
        if (job.platform == u"linkedin") {
            outcome.platformPostId = co_await m_linkedIn->post(job.externalId, token, job.text, media);
            outcome.permalink = publication::linkedInPermalink(outcome.platformPostId);
        } else if (job.platform == u"facebook") {
            outcome.platformPostId = co_await m_graph->publishPagePost(job.externalId, token, job.text, media);
        } else if (job.platform == u"instagram") {
            // The counters walk the addresses in the order readMedia() appended them, so the
            // second video medium takes the second video address. Past maxAlbumItems the remaining
            // media are dropped.
            QList<MetaGraphClient::InstagramMedia> items;
            qsizetype image = 0;
            qsizetype video = 0;
            for (const PublishableMedia &medium : std::as_const(media)) {
                if (items.size() == MetaGraphClient::maxAlbumItems)
                    break;
                if (medium.kind == MediaKind::video)
                    items.append(MetaGraphClient::InstagramMedia::video(videos.at(video++)));
                else
                    items.append(MetaGraphClient::InstagramMedia::image(images.at(image++)));
            }
            outcome.platformPostId = co_await m_graph->publishInstagram(job.externalId, token, job.text, items);
        } else {
            throw CloudPublishFailure(
                u"La publication sur %1 n'est pas prise en charge par le serveur."_s.arg(job.platform));
        }
    } catch (const SocialError &error) {
        if (error.kind() != SocialError::Kind::graph && error.kind() != SocialError::Kind::upload)
            throw;
        refused = error;
    }
    // The awaits above may have outlived the publisher.
    cloudPublisherAlive(life);
    if (refused) {
        // A refusal from an expired token asks for a reconnection rather than repeating the network's words.
        bool expired = false;
        // LinkedIn's detail carries the HTTP status; for Meta networks the token itself is checked
        // with a call to "me".
        if (job.platform == u"linkedin")
            expired = refused->detail().contains(u"(HTTP 401)"_s);
        else
            expired = co_await metaTokenExpired(token);
        cloudPublisherAlive(life);
        if (expired)
            throw CloudTokenRefused(network);
        throw *refused;
    }
    // Facebook and Instagram permalinks are asked of the graph; when none comes back, the
    // outcome's permalink stays empty.
    if (job.platform != u"linkedin") {
        const std::optional<QString> permalink = co_await m_graph->permalink(outcome.platformPostId, token,
                                                                             job.platform == u"instagram");
        outcome.permalink = permalink.value_or(QString());
    }
    co_return outcome;
}

// Any network failure of the check counts as "not expired", so the network's own refusal is the
// one thrown.
QCoro::Task<bool> CloudPublisher::metaTokenExpired(QString token)
{
    HttpRequest request;
    request.url = m_graph->graphAddress(u"me"_s);
    request.timeout = std::chrono::seconds(30);
    request.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8());
    try {
        const HttpResponse response = co_await m_http->send(std::move(request));
        const QJsonObject error = QJsonDocument::fromJson(response.body).object().value(u"error"_s).toObject();
        // Graph's code for an access token that expired, was revoked or was never valid.
        co_return error.value(u"code"_s).toInt() == 190;
    } catch (const NetworkError &) {
        co_return false;
    }
}

// The sealed text is kept as it was read, since markRenewal() only marks the row while it still
// holds that exact text. No row means the connection is gone.
CloudPublisher::StoredToken CloudPublisher::storedToken(const PublishingLoop::Job &job)
{
    QSqlQuery row = m_db.exec(u"SELECT token_sealed, former_refresh FROM cloud_connections WHERE user_id = ? "
                              u"AND platform = ? AND external_id = ?"_s,
                              {job.userId, job.platform, job.externalId});
    if (!row.next())
        throw CloudPublishFailure(PublishingLoop::notConnectedText);
    StoredToken stored;
    stored.sealed = row.value(0).toString();
    stored.former = row.value(1).toString();
    stored.record = tokenRecord(QString::fromUtf8(m_box.open(stored.sealed).value_or(QByteArray())));
    return stored;
}

// Marks the row as this instance's renewal until refreshHold from now, but only while its token is
// still the one read and no other instance holds an unexpired mark; true when exactly one row
// changed.
bool CloudPublisher::markRenewal(const PublishingLoop::Job &job, const StoredToken &stored)
{
    // Only while the row still holds the token read and nobody else's mark is current.
    const qint64 now = m_clock().toMSecsSinceEpoch();
    return m_db.exec(u"UPDATE cloud_connections SET refresh_owner = ?, refresh_until = ? WHERE user_id = ? "
                     u"AND platform = ? AND external_id = ? AND token_sealed = ? "
                     u"AND (refresh_owner IS NULL OR refresh_until < ?)"_s,
                     {m_instance, now + qint64(refreshHold.count()) * 1000, job.userId, job.platform, job.externalId,
                      stored.sealed, now})
               .numRowsAffected()
           == 1;
}

// Runs after every renewal attempt, failed ones included, so the mark is always cleared; on
// failure the sealed token stays as it was. Only the instance that owns the mark can write.
void CloudPublisher::storeRenewal(const PublishingLoop::Job &job, const StoredToken &stored,
                                  const std::optional<QJsonObject> &renewed)
{
    // The spent refresh token is remembered (as a digest), so that whoever still holds it gets the new pair.
    QStringList formers = stored.former.split(u' ', Qt::SkipEmptyParts);
    const QJsonValue spent = stored.record.value(u"refreshToken"_s);
    // A digest is added only when the refresh token really changed; the list keeps the eight most
    // recent, newest first.
    if (renewed && renewed->value(u"refreshToken"_s) != spent)
        formers.prepend(ServerCrypto::digest(spent.toString()));
    const QString sealed = renewed ? m_box.seal(QJsonDocument(*renewed).toJson(QJsonDocument::Compact)) : stored.sealed;
    m_db.exec(u"UPDATE cloud_connections SET token_sealed = ?, former_refresh = ?, refresh_owner = NULL, "
              u"refresh_until = NULL, updated_at = ? WHERE user_id = ? AND platform = ? AND external_id = ? "
              u"AND refresh_owner = ?"_s,
              {sealed, formers.mid(0, 8).join(u' '), m_clock().toMSecsSinceEpoch(), job.userId, job.platform,
               job.externalId, m_instance});
}

// Due when the record holds the refresh token the caller asks to renew, or when its expiry is
// within refreshMargin of now. A record without a readable expiresAt is never due on time alone.
bool CloudPublisher::isDue(const QJsonObject &record, const QString &renewIfHolding) const
{
    if (!renewIfHolding.isEmpty() && record.value(u"refreshToken"_s).toString() == renewIfHolding)
        return true;
    const QDateTime expiresAt = QDateTime::fromString(record.value(u"expiresAt"_s).toString(), Qt::ISODate);
    return expiresAt.isValid() && m_clock().secsTo(expiresAt) <= refreshMargin.count();
}

// The row is read again on every round, since another instance's renewal may have stored a new
// token that is no longer due. The wait lasts at most twice refreshHold before the reconnection
// text is thrown.
QCoro::Task<QJsonObject> CloudPublisher::freshRecord(PublishingLoop::Job job, QString renewIfHolding)
{
    const QString network = cloudPublisherNetworkName(job.platform);
    const std::weak_ptr<int> life = m_life;
    const QDateTime deadline = m_clock().addSecs(refreshHold.count() * 2);
    // One renewal per connection across instances: the one that marks the row renews, the others wait and read.
    for (;;) {
        const StoredToken stored = storedToken(job);
        if (!isDue(stored.record, renewIfHolding))
            co_return stored.record;
        // A due token with nothing to renew it requires a reconnection.
        if (stored.record.value(u"refreshToken"_s).toString().isEmpty())
            throw CloudTokenRefused(network);
        if (markRenewal(job, stored))
            break;
        if (m_clock() > deadline)
            throw CloudPublishFailure(reconnectText(network));
        co_await m_sleeper(cloudPublisherRetryPause, HttpCancellation());
        cloudPublisherAlive(life);
    }
    const StoredToken marked = storedToken(job);
    std::optional<QJsonObject> renewed;
    std::exception_ptr failure;
    try {
        renewed = co_await renew(job.platform, marked.record);
    } catch (...) {
        failure = std::current_exception();
    }
    cloudPublisherAlive(life);
    // Stored before the failure is rethrown, so that the mark does not block other instances until
    // it lapses.
    storeRenewal(job, marked, renewed);
    if (failure)
        std::rethrow_exception(failure);
    co_return *renewed;
}

// X renews at "/2/oauth2/token" with Basic authorisation; the other platform sent here, TikTok, at
// "/v2/oauth/token/", both under the app's configured API base.
QCoro::Task<QJsonObject> CloudPublisher::renew(QString platform, QJsonObject record)
{
    const ServerConfig::App app = m_config.apps.value(platform);
    const QString network = cloudPublisherNetworkName(platform);
    HttpRequest request;
    request.method = "POST"_ba;
    request.url = app.apiBase;
    request.url.setPath(app.apiBase.path() + (platform == u"x" ? u"/2/oauth2/token"_s : u"/v2/oauth/token/"_s));
    request.timeout = std::chrono::seconds(60);
    request.body = formEncoded(cloudPublisherRefreshForm(platform, app, record.value(u"refreshToken"_s).toString()));
    request.withHeader("Content-Type"_ba, "application/x-www-form-urlencoded"_ba);
    if (platform == u"x")
        request.withHeader("Authorization"_ba,
                           "Basic "_ba + (app.clientId + u':' + app.clientSecret).toUtf8().toBase64());
    const std::weak_ptr<int> life = m_life;
    const HttpResponse response = co_await m_http->send(std::move(request));
    cloudPublisherAlive(life);
    const QJsonObject grant = QJsonDocument::fromJson(response.body).object();
    // A refusal of the grant (4xx) holds for every job of the connection; anything else may pass.
    if (response.status >= 400 && response.status < 500)
        throw CloudTokenRefused(network);
    if (!response.isSuccess() || !grant.value(u"access_token"_s).isString())
        throw CloudPublishFailure(reconnectText(network));
    co_return cloudPublisherRenewed(std::move(record), grant, m_clock());
}

// Finds the user's X connection whose current refresh token is the given one or whose former list
// holds its digest; the first match is taken and none gives nullopt.
QCoro::Task<std::optional<QJsonObject>> CloudPublisher::sharedXRecord(QString userId, QString refreshToken)
{
    const QString spent = ServerCrypto::digest(refreshToken);
    std::optional<PublishingLoop::Job> connection;
    bool current = false;
    {
        QSqlQuery rows = m_db.exec(u"SELECT external_id, token_sealed, former_refresh FROM cloud_connections "
                                   u"WHERE user_id = ? AND platform = 'x'"_s,
                                   {userId});
        while (rows.next() && !connection) {
            const QJsonObject record = tokenRecord(
                QString::fromUtf8(m_box.open(rows.value(1).toString()).value_or(QByteArray())));
            // Checked again on each row; the loop stops at the first match, so the value left is
            // the matching row's.
            current = record.value(u"refreshToken"_s).toString() == refreshToken;
            if (current || rows.value(2).toString().split(u' ', Qt::SkipEmptyParts).contains(spent)) {
                connection = PublishingLoop::Job();
                connection->userId = userId;
                connection->platform = u"x"_s;
                connection->externalId = rows.value(0).toString();
            }
        }
    }
    if (!connection)
        co_return std::nullopt;
    // The current token is renewed now (the desktop asks because its copy expires); a former one gets the current
    // record, renewed first only when it is due.
    const PublishingLoop::Job job = *connection;
    QString renewIfHolding;
    if (current)
        renewIfHolding = refreshToken;
    QJsonObject record = co_await freshRecord(job, renewIfHolding);
    co_return record;
}

// True when the digest of the record's refresh token is among the connection's spent ones; a
// record without a refresh token, or a missing row, gives false.
bool CloudPublisher::isFormerXRecord(const QString &userId, const QString &externalId, const QJsonObject &record)
{
    const QString refresh = record.value(u"refreshToken"_s).toString();
    if (refresh.isEmpty())
        return false;
    const std::optional<QVariant> former = m_db.scalar(
        u"SELECT former_refresh FROM cloud_connections WHERE user_id = ? AND platform = 'x' "
        u"AND external_id = ?"_s,
        {userId, externalId});
    return former && former->toString().split(u' ', Qt::SkipEmptyParts).contains(ServerCrypto::digest(refresh));
}

} // namespace vesko
