// Media storage: direct uploads of small files, signed single-use upload addresses for large ones, and the public
// reading of stored objects. Both kinds of upload are written to disk as they arrive, under a temporary name; they
// are checked against their bytes, synced and renamed before their row is committed.
#include "server/BackendServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUrlQuery>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString storageRoutesPublicPrefix = u"/storage/v1/object/public/media/"_s;

// The stored extension of an accepted type; empty for any other type.
QString storageRoutesExtension(const QString &type)
{
    if (type == u"image/jpeg")
        return u"jpg"_s;
    if (type == u"image/png")
        return u"png"_s;
    if (type == u"video/mp4")
        return u"mp4"_s;
    if (type == u"video/quicktime")
        return u"mov"_s;
    return {};
}

// Whether the first bytes of a file are those of the declared type.
bool storageRoutesSignatureMatches(const QByteArray &head, const QString &type)
{
    if (type == u"image/jpeg")
        return head.startsWith("\xFF\xD8\xFF");
    if (type == u"image/png")
        return head.startsWith("\x89PNG\r\n\x1A\n");
    const QByteArray box = head.mid(4, 4);
    if (type == u"video/mp4")
        return box == "ftyp" && head.mid(8, 4) != "qt  ";
    if (type == u"video/quicktime")
        return box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free" || box == "skip";
    return false;
}

ServerResponse storageRoutesError(int status, const QString &error, const QString &message)
{
    return ServerResponse::json(
        QJsonObject{{u"statusCode"_s, QString::number(status)}, {u"error"_s, error}, {u"message"_s, message}}, status);
}

ServerResponse storageRoutesFailed()
{
    return functionError(507, u"storage_failed"_s, u"Le fichier n'a pas pu être enregistré sur le serveur."_s);
}

bool storageRoutesSync(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return ::fsync(file.handle()) == 0;
}

// The first `bytes` of a received body's file; empty when it cannot be read.
QByteArray storageRoutesHead(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

QString storageRoutesMegabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

const QRegularExpression &storageRoutesPathPattern()
{
    static const QRegularExpression pattern(u"^[0-9a-f-]{36}/[0-9a-f]{32}\\.(jpg|png|mp4|mov)$"_s);
    return pattern;
}

} // namespace

QString BackendServer::mediaFolder() const
{
    return QDir(m_config.storageFolder).filePath(u"media"_s);
}

QString BackendServer::storedFile(const QString &path) const
{
    return QDir(mediaFolder()).filePath(path);
}

QString BackendServer::publicAddress(const QString &path) const
{
    QUrl url = publicUrl();
    url.setPath(storageRoutesPublicPrefix + path);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<ServerResponse> BackendServer::storeObject(const QString &source, const QString &path,
                                                         const QString &type, const QString &userId, qint64 size,
                                                         const QString &grantHash)
{
    const QString target = storedFile(path);
    if (QFileInfo(source).size() != size || !QDir().mkpath(QFileInfo(target).absolutePath())
        || !storageRoutesSync(source) || !QFile::rename(source, target)) {
        QFile::remove(source);
        return storageRoutesFailed();
    }
    bool granted = true;
    std::optional<ServerResponse> overQuota;
    try {
        m_db->transaction([&] {
            // The quota is checked again where the row is written: another instance may have stored the account's
            // other upload since the request's own check. On PostgreSQL the account's row lock puts the writers of
            // one account in turn; on SQLite the write transaction does.
            if (m_db->isPostgres())
                m_db->exec(u"SELECT id FROM users WHERE id = ? FOR UPDATE"_s, {userId});
            // A signed upload (with its grant) answers in the storage family's form.
            if ((overQuota = refuseOverQuota(userId, size, !grantHash.isEmpty())))
                return;
            if (!grantHash.isEmpty()) {
                QSqlQuery used = m_db->exec(u"UPDATE upload_grants SET used = 1 WHERE token_hash = ? AND used = 0"_s,
                                            {grantHash});
                if (used.numRowsAffected() != 1) {
                    granted = false;
                    return;
                }
            }
            m_db->exec(u"INSERT INTO media (path, user_id, content_type, size, created_at) VALUES (?, ?, ?, ?, ?)"_s,
                       {path, userId, type, size, nowMs()});
        });
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    if (overQuota) {
        QFile::remove(target);
        return overQuota;
    }
    if (!granted) {
        QFile::remove(target);
        return storageRoutesError(400, u"InvalidSignature"_s, u"The signature is invalid"_s);
    }
    return std::nullopt;
}

std::optional<ServerResponse> BackendServer::refuseOverQuota(const QString &userId, qint64 incoming, bool storage)
{
    const qint64 limit = m_config.accountLimits.storedBytes;
    const qint64 stored =
        m_db->scalar(u"SELECT COALESCE(SUM(size), 0) FROM media WHERE user_id = ?"_s, {userId})->toLongLong();
    // A grant is asked before its size is known: it needs room left at all.
    if (stored + std::max<qint64>(incoming, 1) <= limit)
        return std::nullopt;
    const QString message = u"Tu as atteint la limite de stockage de ton compte sur ce serveur (%1 Mo) : le fichier "
                            u"n'a pas été envoyé."_s.arg(storageRoutesMegabytes(limit));
    return storage ? storageRoutesError(413, u"QuotaExceeded"_s, message)
                   : functionError(413, u"storage_quota_exceeded"_s, message);
}

std::optional<ServerResponse> BackendServer::refuseUploadRate(const QString &userId)
{
    const int limit = m_config.accountLimits.uploadsPerHour;
    if (allow(u"uploads:user:"_s + userId, limit, 3600))
        return std::nullopt;
    return functionError(429, u"upload_rate_exceeded"_s,
                         u"Trop de fichiers envoyés en une heure (%1 au plus) : réessaie plus tard."_s.arg(limit));
}

// Every upload's arriving body counts as taken in its account's room meanwhile: a signed upload is refused when the
// account's other arriving bodies leave it none.
struct UploadsInFlight {
    QSet<QString> grants;         // their digests
    QHash<QString, qint64> bytes; // by user: the room their arriving bodies may take
};

// A large upload is looked at before its bytes: a grant that does not exist, was spent or is already streaming, or a
// size past the account's room is refused before a byte is written to disk. The body may then take what it
// announced, or without a length all the room left.
BodyAdmission BackendServer::admitSignedUpload(const ServerRequest &request)
{
    const QString token = request.queryValue(u"token"_s).value_or(QString());
    const QString grantHash = ServerCrypto::digest(token);
    QSqlQuery grant = m_db->exec(u"SELECT user_id, content_type FROM upload_grants WHERE token_hash = ? AND path = ? "
                                 u"AND used = 0 AND expires_at > ?"_s,
                                 {grantHash, request.path.mid(signedUploadPrefix.size()), nowMs()});
    if (token.isEmpty() || !grant.next())
        return {storageRoutesError(400, u"InvalidSignature"_s, u"The signature is invalid"_s)};
    const QString userId = grant.value(0).toString();
    grant.finish();
    if (!m_uploadsInFlight)
        m_uploadsInFlight = std::make_shared<UploadsInFlight>();
    if (m_uploadsInFlight->grants.contains(grantHash))
        return {storageRoutesError(409, u"UploadInProgress"_s,
                                   u"Ce fichier est déjà en cours d'envoi : attends la fin de l'envoi en cours."_s)};
    const qint64 announced = std::max<qint64>(0, request.header("content-length"_ba).toLongLong());
    const qint64 taken = m_uploadsInFlight->bytes.value(userId);
    if (auto refusal = refuseOverQuota(userId, taken + std::max<qint64>(announced, 1), true))
        return {*refusal};
    const qint64 stored =
        m_db->scalar(u"SELECT COALESCE(SUM(size), 0) FROM media WHERE user_id = ?"_s, {userId})->toLongLong();
    return holdUploadRoom(userId, announced > 0 ? announced : m_config.accountLimits.storedBytes - stored - taken,
                          grantHash);
}

// A direct upload's body may take what it announced, or without a length the route's cap. An account without room
// is refused once the body came, by the handler: a refusal sent while a large body is still on its way reaches the
// desktop as a cut connection, not as the quota's French text.
BodyAdmission BackendServer::admitDirectUpload(const ServerRequest &request, const QString &userId)
{
    const QString contentType = QString::fromLatin1(request.header("content-type"_ba)).section(u';', 0, 0).trimmed();
    if (contentType == u"application/json")
        return {std::nullopt, smallBodyCap, {}, userId};
    const qint64 announced = std::max<qint64>(0, request.header("content-length"_ba).toLongLong());
    return holdUploadRoom(userId, announced > 0 ? announced : directUploadCap, {});
}

BodyAdmission BackendServer::holdUploadRoom(const QString &userId, qint64 room, const QString &grantHash)
{
    if (!m_uploadsInFlight)
        m_uploadsInFlight = std::make_shared<UploadsInFlight>();
    if (!grantHash.isEmpty())
        m_uploadsInFlight->grants.insert(grantHash);
    m_uploadsInFlight->bytes[userId] += room;
    std::shared_ptr<void> hold(nullptr, [inFlight = m_uploadsInFlight, grantHash, userId, room](void *) {
        inFlight->grants.remove(grantHash);
        const auto it = inFlight->bytes.find(userId);
        if (it != inFlight->bytes.end() && (it.value() -= room) <= 0)
            inFlight->bytes.erase(it);
    });
    return {std::nullopt, room, std::move(hold), userId};
}

QCoro::Task<ServerResponse> BackendServer::mediaUpload(ServerRequest request)
{
    const auto authorized = authorizeFunctionCall(request);
    if (const auto *refusal = std::get_if<ServerResponse>(&authorized))
        co_return *refusal;
    const QString userId = std::get<Caller>(authorized).userId;
    if (auto refusal = refuseOverQuota(userId, request.bodySize, false))
        co_return *refusal;
    const QString contentType = QString::fromLatin1(request.header("content-type"_ba)).section(u';', 0, 0).trimmed();
    const ServerResponse unsupported = functionError(415, u"unsupported_type"_s,
                                                     u"Type de fichier non pris en charge (JPEG, PNG, MP4 ou MOV)."_s);
    if (contentType == u"application/json") {
        // Its admission kept it to a small body.
        request.body = storageRoutesHead(request.bodyFile, smallBodyCap);
        const QString type = request.jsonObject().value_or(QJsonObject()).value(u"contentType"_s).toString();
        if (type.isEmpty())
            co_return functionError(400, u"missing_content_type"_s, u"contentType manquant"_s);
        const QString extension = storageRoutesExtension(type);
        if (extension.isEmpty())
            co_return unsupported;
        if (auto refusal = refuseUploadRate(userId))
            co_return *refusal;
        const QString path = userId + u'/' + ServerCrypto::randomName() + u'.' + extension;
        const QString token = ServerCrypto::randomToken();
        m_db->exec(u"INSERT INTO upload_grants (token_hash, user_id, path, content_type, expires_at) "
                   u"VALUES (?, ?, ?, ?, ?)"_s,
                   {ServerCrypto::digest(token), userId, path, type, nowMs() + qint64(uploadGrantSeconds) * 1000});
        QUrl signedUrl = publicUrl();
        signedUrl.setPath(signedUploadPrefix + path);
        signedUrl.setQuery(u"token="_s + token);
        ServerResponse answer = ServerResponse::json(
            QJsonObject{{u"path"_s, path},
                        {u"publicUrl"_s, publicAddress(path)},
                        {u"signedUrl"_s, signedUrl.toString(QUrl::FullyEncoded)}});
        answer.userId = userId;
        co_return answer;
    }
    const QString extension = storageRoutesExtension(contentType);
    if (extension.isEmpty())
        co_return unsupported;
    if (request.bodySize == 0)
        co_return functionError(400, u"empty_file"_s, u"Fichier vide"_s);
    if (!storageRoutesSignatureMatches(storageRoutesHead(request.bodyFile, 16), contentType))
        co_return functionError(415, u"type_mismatch"_s, u"Le contenu du fichier ne correspond pas à son type."_s);
    if (auto refusal = refuseUploadRate(userId))
        co_return *refusal;
    const QString path = userId + u'/' + ServerCrypto::randomName() + u'.' + extension;
    if (auto refusal = storeObject(request.bodyFile, path, contentType, userId, request.bodySize, {}))
        co_return *refusal;
    ServerResponse answer = ServerResponse::json(QJsonObject{{u"path"_s, path}, {u"publicUrl"_s, publicAddress(path)}});
    answer.userId = userId;
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::signedUpload(ServerRequest request)
{
    if (!hasApiKey(request))
        co_return invalidApiKey();
    const QString path = request.path.mid(signedUploadPrefix.size());
    const QString token = request.queryValue(u"token"_s).value_or(QString());
    const QString grantHash = ServerCrypto::digest(token);
    const ServerResponse invalid = storageRoutesError(400, u"InvalidSignature"_s, u"The signature is invalid"_s);
    QSqlQuery grant = m_db->exec(u"SELECT user_id, content_type FROM upload_grants WHERE token_hash = ? AND path = ? "
                                 u"AND used = 0 AND expires_at > ?"_s,
                                 {grantHash, path, nowMs()});
    if (token.isEmpty() || !grant.next())
        co_return invalid;
    const QString userId = grant.value(0).toString();
    const QString type = grant.value(1).toString();
    grant.finish();
    if (auto refusal = refuseOverQuota(userId, request.bodySize, true))
        co_return *refusal;
    const QString given = QString::fromLatin1(request.header("content-type"_ba)).section(u';', 0, 0).trimmed();
    if (given != type)
        co_return storageRoutesError(400, u"InvalidMimeType"_s, u"The content type does not match the signature"_s);
    if (request.bodySize == 0)
        co_return storageRoutesError(400, u"EmptyBody"_s, u"The body is empty"_s);
    if (!storageRoutesSignatureMatches(storageRoutesHead(request.bodyFile, 16), type))
        co_return storageRoutesError(415, u"InvalidMimeType"_s,
                                     u"Le contenu du fichier ne correspond pas à son type."_s);
    if (auto refusal = storeObject(request.bodyFile, path, type, userId, request.bodySize, grantHash))
        co_return *refusal;
    ServerResponse answer = ServerResponse::json(QJsonObject{{u"Key"_s, u"media/"_s + path}});
    answer.userId = userId;
    co_return answer;
}

QCoro::Task<ServerResponse> BackendServer::publicObject(ServerRequest request)
{
    const QString path = request.path.mid(storageRoutesPublicPrefix.size());
    const ServerResponse missing = storageRoutesError(404, u"not_found"_s, u"Object not found"_s);
    if (!storageRoutesPathPattern().match(path).hasMatch())
        co_return missing;
    QSqlQuery row = m_db->exec(u"SELECT content_type, size FROM media WHERE path = ?"_s, {path});
    if (!row.next())
        co_return missing;
    const QString type = row.value(0).toString();
    const QFileInfo file(storedFile(path));
    if (!file.isFile())
        co_return missing;
    const qint64 size = file.size();
    ServerResponse answer;
    answer.filePath = file.absoluteFilePath();
    answer.fileLength = size;
    answer.withHeader("Content-Type"_ba, type.toLatin1())
        .withHeader("X-Content-Type-Options"_ba, "nosniff"_ba)
        .withHeader("Accept-Ranges"_ba, "bytes"_ba)
        .withHeader("Cache-Control"_ba, "public, max-age=31536000, immutable"_ba);
    const QByteArray range = request.header("range"_ba);
    static const QRegularExpression single(u"^bytes=(\\d*)-(\\d*)$"_s);
    const QRegularExpressionMatch match = single.match(QString::fromLatin1(range));
    if (!range.isEmpty() && match.hasMatch() && !(match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        qint64 first = 0;
        qint64 last = size - 1;
        // A number past 64 bits is no position in any file.
        bool readable = true;
        const auto number = [&readable](const QString &digits) {
            bool ok = false;
            const qint64 value = digits.toLongLong(&ok);
            readable = readable && ok;
            return value;
        };
        if (match.captured(1).isEmpty()) {
            first = std::max<qint64>(0, size - number(match.captured(2)));
        } else {
            first = number(match.captured(1));
            if (!match.captured(2).isEmpty())
                last = std::min(last, number(match.captured(2)));
        }
        if (!readable || first >= size || first > last) {
            ServerResponse refused = ServerResponse::empty(416);
            refused.withHeader("Content-Range"_ba, "bytes */"_ba + QByteArray::number(size));
            co_return refused;
        }
        answer.status = 206;
        answer.fileOffset = first;
        answer.fileLength = last - first + 1;
        answer.withHeader("Content-Range"_ba, "bytes "_ba + QByteArray::number(first) + '-' + QByteArray::number(last)
                                                  + '/' + QByteArray::number(size));
    }
    co_return answer;
}

} // namespace vesko
