// LinkedIn media uploads: an image in one PUT, a video in the parts LinkedIn assigns, then finalised and waited for.
#include "publishing/platforms/LinkedInAPIClient.h"

#include "backend/http/HttpClient.h"
#include "model/social/SocialError.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A body that is not a JSON object, an empty one included, reads as an empty object, so the
// callers' tests on "value" fail with their own upload error rather than a parse error.
QJsonObject replyObject(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

QUrl validAddress(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    const QUrl url(value.toString(), QUrl::StrictMode);
    // Only an absolute address with both scheme and host passes; anything else comes back empty,
    // which callers test with isEmpty().
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty() ? url : QUrl();
}

QMap<QString, QString> action(const QString &name)
{
    QMap<QString, QString> query;
    query.insert(u"action"_s, name);
    return query;
}

QJsonObject imageInitialization(const QString &owner)
{
    QJsonObject request;
    request.insert(u"owner"_s, owner);
    QJsonObject body;
    body.insert(u"initializeUploadRequest"_s, request);
    return body;
}

QJsonObject videoInitialization(const QString &owner, qint64 size)
{
    QJsonObject request;
    request.insert(u"owner"_s, owner);
    request.insert(u"fileSizeBytes"_s, size);
    request.insert(u"uploadCaptions"_s, false);
    request.insert(u"uploadThumbnail"_s, false);
    QJsonObject body;
    body.insert(u"initializeUploadRequest"_s, request);
    return body;
}

QJsonObject videoFinalization(const QString &video, const QString &uploadToken, const QStringList &etags)
{
    QJsonObject request;
    request.insert(u"video"_s, video);
    request.insert(u"uploadToken"_s, uploadToken);
    request.insert(u"uploadedPartIds"_s, QJsonArray::fromStringList(etags));
    QJsonObject body;
    body.insert(u"finalizeUploadRequest"_s, request);
    return body;
}

// One PUT of a video: where to send it and the inclusive byte range of the medium it carries.
struct UploadPart {
    QUrl address;
    qint64 firstByte = 0;
    qint64 lastByte = 0;
};

// One instruction, checked against the medium only when its turn comes.
UploadPart readInstruction(const QJsonValue &value, qint64 size)
{
    const QJsonObject instruction = value.toObject();
    const QJsonValue first = instruction.value(u"firstByte"_s);
    const QJsonValue last = instruction.value(u"lastByte"_s);
    UploadPart part{validAddress(instruction.value(u"uploadUrl"_s)), 0, 0};
    // A non-object instruction reads as an empty object above and is refused here with the same
    // message as a missing or non-numeric field.
    if (!value.isObject() || part.address.isEmpty() || !first.isDouble() || !last.isDouble())
        throw SocialError::upload(u"instructions d'envoi vidéo invalides"_s);
    part.firstByte = qint64(first.toDouble());
    part.lastByte = qint64(last.toDouble());
    // Ranges are inclusive and must lie inside the medium: for a 10000-byte video, 0..4999 and
    // 5000..9999 pass, while a lastByte of 10000 or a firstByte above lastByte throws.
    if (part.firstByte < 0 || part.lastByte < part.firstByte || part.lastByte >= size)
        throw SocialError::upload(u"instructions d'envoi vidéo invalides"_s);
    return part;
}

} // namespace

QCoro::Task<QString> LinkedInAPIClient::uploadImage(PublishableMedia media, QString ownerURN, QString accessToken,
                                                    HttpCancellation cancellation) const
{
    // The initialization goes through sendJSON(), so a refusal at this step throws
    // SocialError::graph, not upload.
    const HttpResponse initialized = co_await sendJSON(makeURL(QStringList(u"images"_s), action(u"initializeUpload"_s)),
                                                       "POST"_ba, accessToken, imageInitialization(ownerURN),
                                                       cancellation);
    // A missing or mistyped "value" reads as an empty object, so the tests below fail and throw
    // the same upload error.
    const QJsonObject value = replyObject(initialized.body).value(u"value"_s).toObject();
    const QUrl uploadUrl = validAddress(value.value(u"uploadUrl"_s));
    // The token goes only where it is safe: never over plain http to a host other than LinkedIn's own.
    if (uploadUrl.isEmpty() || !value.value(u"image"_s).isString() || !mayCarryToken(uploadUrl))
        throw SocialError::upload(u"réponse d'initialisation LinkedIn inattendue"_s);
    const QString imageURN = value.value(u"image"_s).toString();

    HttpRequest request;
    request.method = "PUT"_ba;
    request.url = uploadUrl;
    request.timeout = imageUploadTimeout;
    // The upload address gets only the Authorization header, not the version headers of
    // applyHeaders(); the body is moved out of media, which is not used after this.
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
    request.withHeader("Content-Type"_ba, media.mimeType.toUtf8());
    request.body = std::move(media.data);
    const HttpResponse uploaded = co_await m_http.send(std::move(request), cancellation);
    // Passing true makes a refused transfer a SocialError::upload rather than a graph error.
    checkResponse(uploaded.status, uploaded.body, true);
    co_return imageURN;
}

QCoro::Task<QString> LinkedInAPIClient::uploadVideo(PublishableMedia media, QString ownerURN, QString accessToken,
                                                    HttpCancellation cancellation) const
{
    // The same size is announced at initialization and is the bound each instruction's range is
    // checked against.
    const qint64 size = media.data.size();
    const HttpResponse initialized = co_await sendJSON(makeURL(QStringList(u"videos"_s), action(u"initializeUpload"_s)),
                                                       "POST"_ba, accessToken, videoInitialization(ownerURN, size),
                                                       cancellation);
    const QJsonObject value = replyObject(initialized.body).value(u"value"_s).toObject();
    const QJsonArray instructions = value.value(u"uploadInstructions"_s).toArray();
    if (!value.value(u"video"_s).isString() || instructions.isEmpty())
        throw SocialError::upload(u"réponse d'initialisation vidéo LinkedIn inattendue"_s);
    const QString videoURN = value.value(u"video"_s).toString();
    const QString uploadToken = value.value(u"uploadToken"_s).toString();

    QStringList etags;
    // Parts go one at a time in the order LinkedIn lists them, and their ETags are collected in
    // that order, which is the order the finalize request reports them in.
    for (const QJsonValue &instruction : instructions) {
        const UploadPart part = readInstruction(instruction, size);
        HttpRequest request;
        request.method = "PUT"_ba;
        request.url = part.address;
        request.timeout = videoPartTimeout;
        request.withHeader("Content-Type"_ba, "application/octet-stream"_ba);
        // The part is read where it lies in the medium: no copy of the range.
        request.body = QByteArray::fromRawData(media.data.constData() + part.firstByte,
                                               part.lastByte - part.firstByte + 1);
        // The body is a view into media.data, which as a by-value parameter lives in this
        // coroutine's frame until it returns; a part 5000..9999 is 9999 - 5000 + 1 = 5000 bytes.
        const HttpResponse uploaded = co_await m_http.send(std::move(request), cancellation);
        checkResponse(uploaded.status, uploaded.body, true);
        const QByteArray etag = uploaded.header("ETag");
        // A 2xx reply without an ETag still stops the upload, since finalization needs one id per
        // part.
        if (etag.isEmpty())
            throw SocialError::upload(u"ETag manquant après l'envoi d'une partie vidéo"_s);
        etags.append(QString::fromUtf8(etag));
    }

    // The finalize reply's body is not read; only its status is checked inside sendJSON().
    co_await sendJSON(makeURL(QStringList(u"videos"_s), action(u"finalizeUpload"_s)), "POST"_ba, accessToken,
                      videoFinalization(videoURN, uploadToken, etags), cancellation);
    // The URN is returned only once processing is reported finished, or after the pause that
    // follows a 401 or 403 on the status read.
    co_await waitForVideo(videoURN, accessToken, cancellation);
    co_return videoURN;
}

QCoro::Task<> LinkedInAPIClient::waitForVideo(QString videoURN, QString accessToken,
                                              HttpCancellation cancellation) const
{
    // The deadline is fixed once, before the first status read, on the injected clock, so request
    // times and pauses all count toward the 900 s.
    const std::chrono::milliseconds deadline = m_clock() + processingDeadline;
    QStringList segments(u"videos"_s);
    segments.append(videoURN);
    const QUrl address = makeURL(segments);
    for (;;) {
        // Tested before each status read, so a read that starts just before the deadline still
        // runs to its end; the loop stops at the next test.
        if (m_clock() >= deadline)
            throw SocialError::timeout(u"LinkedIn n'a pas terminé le traitement de la vidéo à temps."_s);
        HttpRequest request;
        request.url = address;
        request.timeout = m_endpoints.restTimeout;
        applyHeaders(request, accessToken);
        const HttpResponse response = co_await m_http.send(std::move(request), cancellation);
        if (response.status == 401 || response.status == 403) {
            // Some members may upload but not read the video back: it is taken as usable after one pause.
            co_await m_sleeper(statusInterval, cancellation);
            co_return;
        }
        checkResponse(response.status, response.body, false);
        const QJsonObject reply = replyObject(response.body);
        const QJsonValue status = reply.value(u"status"_s);
        // A QJsonValue equals a string only when it holds that very string, so a missing,
        // non-string or other status falls through to another pause and read.
        if (status == u"AVAILABLE"_s)
            co_return;
        if (status == u"PROCESSING_FAILED"_s) {
            const QJsonValue reason = reply.value(u"processingFailureReason"_s);
            // A failure reason that is not a string is replaced by a generic message.
            throw SocialError::upload(reason.isString() ? reason.toString() : u"traitement échoué"_s);
        }
        co_await m_sleeper(statusInterval, cancellation);
    }
}

} // namespace vesko
