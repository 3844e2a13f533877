// What the desktop mirrors for cloud publishing: its connections with their tokens (sealed), its project
// profiles, and its posts with one job per platform. A push replaces a post's pending jobs only: a platform left
// out of "variants" or sent with "enabled": false loses its pending job ("skipped"), and a job that started or
// published is never touched again. A failed job goes back to pending only when its failure was a definite refusal
// and the push names it enabled with a new date or text: the user rescheduled it. A withdrawal takes back every
// pending job (nothing of them left this server) and removes the post unless one of its jobs may be online: one
// being sent, published, or failed with an unknown outcome; for such a post it answers 409 "post_kept" and keeps
// those jobs alone. A withdrawal "ifUnstarted" (a desktop about to publish the post itself) keeps such a post whole
// instead, and this server finishes it. The user answers from the desktop for a job: "published" records as published
// one whose outcome is unknown, or any job still waiting (one sent again whose answer the desktop lost, say), and is
// refused while the job is being sent; "retry" sends again at once one a network refused for certain or a
// withdrawal took back, and one whose outcome is unknown only when the request says it is the user's answer to that
// job's question ("unknownOutcome": true); otherwise it is refused with 409 "outcome_unknown", so that the desktop
// asks. A retry counts against the account's bound of pending publications, as a push does.
#include "server/BackendServer.h"
#include "server/CloudJobFailure.h"
#include "server/CloudPublisher.h"
#include "server/CloudPull.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The platforms the server publishes to, and so the only ones the desktop sends.
const QStringList cloudRoutesPlatforms = {u"facebook"_s, u"instagram"_s, u"x"_s, u"linkedin"_s, u"tiktok"_s};
const QString cloudRoutesMediaPrefix = u"/storage/v1/object/public/media/"_s;

bool cloudRoutesIsUuid(const QString &id)
{
    static const QRegularExpression pattern(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    return pattern.match(id).hasMatch();
}

ServerResponse cloudRoutesInvalid(const QString &message)
{
    return functionError(400, u"invalid_body"_s, message);
}

ServerResponse cloudRoutesOk(const QString &userId)
{
    ServerResponse answer = ServerResponse::json(QJsonObject{{u"ok"_s, true}});
    answer.userId = userId;
    return answer;
}

} // namespace

void BackendServer::addCloudRoutes()
{
    const auto add = [this](const char *method, const QString &path, qint64 cap,
                            QCoro::Task<ServerResponse> (BackendServer::*handler)(ServerRequest)) {
        addRoute(method, path, cap, handler);
    };
    add("POST", u"/functions/v1/cloud-sync/connections"_s, smallBodyCap, &BackendServer::putConnection);
    add("DELETE", u"/functions/v1/cloud-sync/connections"_s, smallBodyCap, &BackendServer::deleteConnection);
    add("POST", u"/functions/v1/project-sync"_s, syncBodyCap, &BackendServer::syncProjects);
    add("POST", u"/functions/v1/cloud-sync/posts"_s, syncBodyCap, &BackendServer::pushPost);
    add("DELETE", u"/functions/v1/cloud-sync/posts"_s, smallBodyCap, &BackendServer::withdrawPost);
    add("GET", u"/functions/v1/cloud-sync/posts"_s, 0, &BackendServer::listPosts);
    add("POST", u"/functions/v1/cloud-sync/outcome"_s, smallBodyCap, &BackendServer::settleOutcome);
}

QCoro::Task<ServerResponse> BackendServer::putConnection(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    const QString platform = body.value(u"platform"_s).toString();
    const QString externalId = body.value(u"externalId"_s).toString();
    const QString token = body.value(u"token"_s).toString();
    if (!cloudRoutesPlatforms.contains(platform) || externalId.isEmpty() || token.isEmpty()
        || !body.value(u"displayName"_s).isString())
        co_return cloudRoutesInvalid(u"Connexion incomplète : plateforme, identifiant, nom et jeton sont requis."_s);
    const QJsonValue linkedPage = body.value(u"linkedPageId"_s);
    // A registration carrying an X pair this server already renewed keeps the newer pair stored since.
    if (platform == u"x" && m_publisher
        && m_publisher->isFormerXRecord(userId, externalId, CloudPublisher::tokenRecord(token)))
        co_return cloudRoutesOk(userId);
    if (auto refusal = refuseConnection(userId, platform, externalId))
        co_return *refusal;
    m_db->exec(u"INSERT INTO cloud_connections (user_id, platform, external_id, display_name, token_sealed, "
               u"linked_page_id, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
               u"ON CONFLICT (user_id, platform, external_id) DO UPDATE SET display_name = excluded.display_name, "
               u"token_sealed = excluded.token_sealed, linked_page_id = excluded.linked_page_id, "
               u"updated_at = excluded.updated_at"_s,
               {userId, platform, externalId, body.value(u"displayName"_s).toString(), m_box.seal(token.toUtf8()),
                linkedPage.isString() ? QVariant(linkedPage.toString()) : QVariant(), nowMs()});
    co_return cloudRoutesOk(userId);
}

QCoro::Task<ServerResponse> BackendServer::deleteConnection(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    m_db->exec(u"DELETE FROM cloud_connections WHERE user_id = ? AND platform = ? AND external_id = ?"_s,
               {userId, body.value(u"platform"_s).toString(), body.value(u"externalId"_s).toString()});
    co_return cloudRoutesOk(userId);
}

QCoro::Task<ServerResponse> BackendServer::syncProjects(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    const QJsonValue projects = request.jsonObject().value_or(QJsonObject()).value(u"projects"_s);
    if (!projects.isArray())
        co_return cloudRoutesInvalid(u"« projects » doit être une liste."_s);
    for (const QJsonValue &project : projects.toArray()) {
        if (!project.isObject() || project.toObject().value(u"id"_s).toString().isEmpty())
            co_return cloudRoutesInvalid(u"Chaque projet doit avoir un identifiant."_s);
    }
    // The set is replaced as a whole.
    m_db->transaction([&] {
        m_db->exec(u"DELETE FROM cloud_projects WHERE user_id = ?"_s, {userId});
        int position = 0;
        for (const QJsonValue &project : projects.toArray()) {
            const QJsonObject profile = project.toObject();
            m_db->exec(u"INSERT INTO cloud_projects (user_id, project_id, position, profile) VALUES (?, ?, ?, ?) "
                       u"ON CONFLICT (user_id, project_id) DO UPDATE SET position = excluded.position, "
                       u"profile = excluded.profile"_s,
                       {userId, profile.value(u"id"_s).toString(), position++,
                        QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact))});
        }
    });
    co_return cloudRoutesOk(userId);
}

QCoro::Task<ServerResponse> BackendServer::pushPost(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body)
        co_return cloudRoutesInvalid(u"Le contenu envoyé n'est pas lisible."_s);
    const QString id = body->value(u"id"_s).toString();
    const QDateTime scheduledAt = QDateTime::fromString(body->value(u"scheduledAt"_s).toString(), Qt::ISODate);
    if (!cloudRoutesIsUuid(id) || !scheduledAt.isValid() || !body->value(u"title"_s).isString()
        || !body->value(u"variants"_s).isArray() || !body->value(u"media"_s).isArray())
        co_return cloudRoutesInvalid(
            u"Publication incomplète : id, title, scheduledAt, variants et media sont requis."_s);

    struct Variant {
        QString platform;
        QString text;
        QString externalId;
        bool enabled = true;
    };
    QList<Variant> variants;
    for (const QJsonValue &value : body->value(u"variants"_s).toArray()) {
        const QJsonObject variant = value.toObject();
        const QString platform = variant.value(u"platform"_s).toString();
        if (!cloudRoutesPlatforms.contains(platform) || !variant.value(u"text"_s).isString()
            || !variant.value(u"enabled"_s).isBool() || !variant.value(u"externalId"_s).isString())
            co_return cloudRoutesInvalid(u"Variante illisible pour « %1 »."_s.arg(platform));
        if (std::any_of(variants.cbegin(), variants.cend(), [&](const Variant &v) { return v.platform == platform; }))
            co_return cloudRoutesInvalid(u"La plateforme « %1 » apparaît deux fois."_s.arg(platform));
        variants.append({platform, variant.value(u"text"_s).toString(), variant.value(u"externalId"_s).toString(),
                         variant.value(u"enabled"_s).toBool()});
    }
    const auto enabled = std::count_if(variants.cbegin(), variants.cend(), [](const Variant &v) { return v.enabled; });
    QStringList texts{body->value(u"title"_s).toString()};
    for (const Variant &variant : std::as_const(variants))
        texts << variant.text;
    qint64 before = 0;
    if (const auto refusal = refuseStoredPost(userId, id, texts, body->value(u"media"_s).toArray(), before))
        co_return refusal->response();
    if (auto refusal = refusePendingPublications(userId, id, int(enabled)))
        co_return *refusal;
    // Media are the user's own stored objects, named by their public address; their bytes are read from storage.
    // The address may carry an earlier public URL of this server: the object path alone names the medium.
    for (const QJsonValue &value : body->value(u"media"_s).toArray()) {
        const QString path = CloudPublisher::mediaObjectPath(value.toObject().value(u"url"_s).toString());
        if (path.isEmpty() || !m_db->scalar(u"SELECT path FROM media WHERE path = ? AND user_id = ?"_s, {path, userId}))
            co_return cloudRoutesInvalid(u"Un média ne fait pas partie de tes fichiers sur ce serveur."_s);
    }
    const qint64 now = nowMs();
    m_db->transaction([&] {
        const QString lock = m_db->isPostgres() ? u" FOR UPDATE"_s : QString();
        const bool exists =
            m_db->scalar(u"SELECT id FROM cloud_posts WHERE user_id = ? AND id = ?"_s + lock, {userId, id}).has_value();
        if (exists)
            m_db->exec(
                u"UPDATE cloud_posts SET title = ?, scheduled_at = ?, media = ?, updated_at = ? "
                u"WHERE user_id = ? AND id = ?"_s,
                {body->value(u"title"_s).toString(), scheduledAt.toMSecsSinceEpoch(),
                 QString::fromUtf8(QJsonDocument(body->value(u"media"_s).toArray()).toJson(QJsonDocument::Compact)),
                 now, userId, id});
        else
            m_db->exec(
                u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
                u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                {userId, id, body->value(u"title"_s).toString(), scheduledAt.toMSecsSinceEpoch(),
                 QString::fromUtf8(QJsonDocument(body->value(u"media"_s).toArray()).toJson(QJsonDocument::Compact)),
                 now, now});
        struct Job {
            QString state;
            QString error;
            QString text;
            qint64 scheduledAt = 0;
        };
        QHash<QString, Job> jobs;
        QSqlQuery rows = m_db->exec(u"SELECT platform, state, error, text, scheduled_at FROM cloud_jobs "
                                    u"WHERE user_id = ? AND post_id = ?"_s,
                                    {userId, id});
        while (rows.next())
            jobs.insert(rows.value(0).toString(), Job{rows.value(1).toString(), rows.value(2).toString(),
                                                      rows.value(3).toString(), rows.value(4).toLongLong()});
        QHash<QString, QString> states;
        for (auto it = jobs.cbegin(); it != jobs.cend(); ++it)
            states.insert(it.key(), it.value().state);
        for (const Variant &variant : std::as_const(variants)) {
            const Job job = jobs.value(variant.platform);
            const QString state = states.take(variant.platform);
            const bool rescheduled = variant.enabled
                                     && (job.scheduledAt != scheduledAt.toMSecsSinceEpoch()
                                         || job.text != variant.text);
            // Started, published, with an unknown outcome, or refused and not rescheduled: never reset.
            if (!mayBeSentAgain(state, job.error, CloudJobRequest::push)
                || (isDefiniteRefusal(state, job.error) && !rescheduled))
                continue;
            const QString next = variant.enabled ? u"pending"_s : u"skipped"_s;
            // The job's copy of the post's date is what the publishing loop looks up due jobs by.
            if (state.isEmpty())
                m_db->exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, "
                           u"scheduled_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                           {userId, id, variant.platform, variant.externalId, variant.text, next,
                            scheduledAt.toMSecsSinceEpoch(), now});
            else
                m_db->exec(u"UPDATE cloud_jobs SET external_id = ?, text = ?, state = ?, scheduled_at = ?, "
                           u"error = NULL, platform_post_id = NULL, permalink = NULL, published_at = NULL, "
                           u"lease_owner = NULL, lease_until = NULL, updated_at = ? "
                           u"WHERE user_id = ? AND post_id = ? AND platform = ?"_s,
                           {variant.externalId, variant.text, next, scheduledAt.toMSecsSinceEpoch(), now, userId, id,
                            variant.platform});
        }
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            if (it.value() == u"pending")
                m_db->exec(u"UPDATE cloud_jobs SET state = 'skipped', updated_at = ? "
                           u"WHERE user_id = ? AND post_id = ? AND platform = ?"_s,
                           {now, userId, id, it.key()});
        }
    });
    countStoredPost(userId, id, before);
    co_return cloudRoutesOk(userId);
}

std::optional<ServerResponse> BackendServer::refusePendingPublications(const QString &userId, const QString &postId,
                                                                       int added)
{
    if (const std::optional<AccountRefusal> refusal = refusePending(userId, postId, added))
        return refusal->response();
    return std::nullopt;
}

QCoro::Task<ServerResponse> BackendServer::withdrawPost(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    const QString id = body.value(u"id"_s).toString();
    // A desktop taking the post over to publish it itself, rather than the user taking it back: a post begun here
    // is kept whole and finished.
    const bool ifUnstarted = body.value(u"ifUnstarted"_s).toBool();
    bool kept = false;
    m_db->transaction([&] {
        const QString lock = m_db->isPostgres() ? u" FOR UPDATE"_s : QString();
        if (!m_db->scalar(u"SELECT id FROM cloud_posts WHERE user_id = ? AND id = ?"_s + lock, {userId, id}))
            return; // unknown: nothing to withdraw
        QSqlQuery jobs = m_db->exec(u"SELECT state, error FROM cloud_jobs WHERE user_id = ? AND post_id = ?"_s,
                                    {userId, id});
        while (jobs.next()) {
            const QString state = jobs.value(0).toString();
            // What may be online stays: a job on its way, a published one, one whose outcome nobody knows. A job the
            // network refused, or one still waiting, never reached anybody.
            if (state == u"processing" || state == u"published"
                || (state == u"failed" && !isDefiniteRefusal(state, jobs.value(1).toString())))
                kept = true;
        }
        jobs.finish();
        if (!kept) {
            m_db->exec(u"DELETE FROM cloud_jobs WHERE user_id = ? AND post_id = ?"_s, {userId, id});
            m_db->exec(u"DELETE FROM cloud_posts WHERE user_id = ? AND id = ?"_s, {userId, id});
            return;
        }
        if (ifUnstarted)
            return;
        // The rest is taken back: a later push or a retry asked from the desktop sends it again.
        m_db->exec(u"UPDATE cloud_jobs SET state = 'skipped', error = NULL, lease_owner = NULL, lease_until = NULL, "
                   u"updated_at = ? WHERE user_id = ? AND post_id = ? AND (state = 'pending' OR (state = 'failed' "
                   u"AND COALESCE(error, '') <> ?))"_s,
                   {nowMs(), userId, id, publication::unknownOutcomeText()});
    });
    if (kept) {
        ServerResponse refusal = functionError(
            409, u"post_kept"_s,
            u"Cette publication a déjà commencé sur le serveur : il garde ce qui est parti et retire "
            u"le reste."_s);
        refusal.userId = userId;
        co_return refusal;
    }
    co_return cloudRoutesOk(userId);
}

QCoro::Task<ServerResponse> BackendServer::settleOutcome(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    const QString id = body.value(u"id"_s).toString();
    const QString platform = body.value(u"platform"_s).toString();
    const QString outcome = body.value(u"outcome"_s).toString();
    if (id.isEmpty() || !cloudRoutesPlatforms.contains(platform) || (outcome != u"published" && outcome != u"retry"))
        co_return cloudRoutesInvalid(
            u"Réponse incomplète : publication, réseau et issue (« published » ou « retry ») sont requis."_s);
    // The user's own answer to the job's question sends it again whatever its failure; a retry asked otherwise
    // ("Publier maintenant") takes only what was refused for certain or taken back.
    const CloudJobRequest asked = body.value(u"unknownOutcome"_s).toBool() ? CloudJobRequest::userAnswer
                                                                           : CloudJobRequest::publishNow;
    enum class Found { none, settled, started, unknown, waiting } found = Found::none;
    std::optional<AccountRefusal> tooMany;
    m_db->transaction([&] {
        const QString lock = m_db->isPostgres() ? u" FOR UPDATE"_s : QString();
        QSqlQuery job = m_db->exec(
            u"SELECT state, error FROM cloud_jobs WHERE user_id = ? AND post_id = ? AND platform = ?"_s + lock,
            {userId, id, platform});
        if (!job.next())
            return;
        const QString state = job.value(0).toString();
        const QString error = job.value(1).toString();
        job.finish();
        // A job still waiting goes out anyway.
        if (outcome == u"retry" && state == u"pending") {
            found = Found::waiting;
            return;
        }
        // Being sent: nobody can answer for it before it ends.
        if (state == u"processing") {
            found = Found::started;
            return;
        }
        // Only a job whose outcome is unknown, or any job still waiting, may be recorded as published: the user says
        // it is online (a waiting job may be one sent again whose answer the desktop lost), and it is not sent.
        const bool answerable = outcome == u"retry" ? state == u"failed" || state == u"skipped"
                                                    : isUnknownOutcome(state, error) || state == u"pending";
        if (!answerable) {
            found = Found::settled;
            return;
        }
        if (outcome == u"retry" && !mayBeSentAgain(state, error, asked)) {
            found = Found::unknown;
            return;
        }
        const qint64 now = nowMs();
        if (outcome == u"published") {
            found = Found::waiting;
            m_db->exec(u"UPDATE cloud_jobs SET state = 'published', error = NULL, published_at = ?, "
                       u"lease_owner = NULL, lease_until = NULL, updated_at = ? "
                       u"WHERE user_id = ? AND post_id = ? AND platform = ?"_s,
                       {now, now, userId, id, platform});
            return;
        }
        // One more pending job counts against the account's bound, as a push's would.
        const qint64 waiting = m_db->scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE user_id = ? AND post_id = ? "
                                            u"AND state = 'pending'"_s,
                                            {userId, id})
                                   ->toLongLong();
        tooMany = refusePending(userId, id, int(waiting) + 1);
        if (tooMany)
            return;
        found = Found::waiting;
        m_db->exec(u"UPDATE cloud_jobs SET state = 'pending', error = NULL, scheduled_at = ?, "
                   u"platform_post_id = NULL, permalink = NULL, published_at = NULL, lease_owner = NULL, "
                   u"lease_until = NULL, updated_at = ? WHERE user_id = ? AND post_id = ? AND platform = ?"_s,
                   {now, now, userId, id, platform});
    });
    if (tooMany)
        co_return tooMany->response();
    if (found == Found::unknown)
        co_return functionError(
            409, u"outcome_unknown"_s,
            u"Le serveur ne sait pas si cette publication est partie : vérifie sur le réseau, puis réponds à la "
            u"question de la publication (« Déjà publié » ou « Publier à nouveau »)."_s);
    if (found == Found::none)
        co_return functionError(404, u"not_found"_s, u"Cette publication n'est pas sur le serveur."_s);
    if (found == Found::started)
        co_return functionError(409, u"job_started"_s,
                                u"Le serveur est déjà en train d'envoyer cette publication : rien n'a été changé. "
                                u"Son résultat arrivera à la prochaine synchronisation."_s);
    if (found == Found::settled)
        co_return functionError(409, u"outcome_known"_s,
                                u"Le serveur connaît déjà le résultat de cette publication : rien n'a été changé."_s);
    co_return cloudRoutesOk(userId);
}

QCoro::Task<ServerResponse> BackendServer::listPosts(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    ServerResponse answer;
    if (m_readers) {
        // A thousand posts take a while to read and write out: other requests go on meanwhile. The answer is joined
        // there too, so this thread hands one buffer to the socket. The read is made in a statement of its own: GCC
        // 12 destroys temporaries of a co_await expression twice.
        auto read = m_readers->readOn(m_readerThreads, *this,
                                      [userId](SqliteReader &reader) { return cloudPullJson(reader, userId); });
        answer = ServerResponse::jsonText(co_await read);
    } else {
        answer = ServerResponse::jsonText(cloudPullJson(*m_db, userId));
    }
    answer.userId = userId;
    co_return answer;
}

// Every instance publishes: the loop's claims keep each job to one of them.
void BackendServer::startPublishing()
{
    if (!m_config.publishing.enabled || m_loop)
        return;
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CloudPublisher::Storage storage{[this](const QString &path) { return storedFile(path); },
                                    [this](const QString &path) { return publicAddress(path); }};
    m_publisher = std::make_unique<CloudPublisher>(*m_db, m_box, m_network, m_config, std::move(storage), instance,
                                                   m_clock);
    CloudPublisher *publisher = m_publisher.get();
    m_loop = std::make_unique<PublishingLoop>(
        *m_db, m_box, [publisher](PublishingLoop::Job job) { return publisher->publish(std::move(job)); }, instance,
        m_clock, std::chrono::seconds(m_config.publishing.leaseSeconds));
    m_loop->start(std::chrono::seconds(m_config.publishing.intervalSeconds));
}

} // namespace vesko
