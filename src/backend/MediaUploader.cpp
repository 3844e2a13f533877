#include "backend/MediaUploader.h"

#include "backend/DecodingError.h"
#include "backend/NetworkError.h"
#include "backend/SupabaseClient.h"
#include "model/social/SocialError.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kFunction = u"media-upload"_s;

// The answer's texts under `keys`, each required.
QHash<QString, QString> requiredTexts(const QByteArray &answer, const QStringList &keys)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(parseError.errorString());
    if (!document.isObject())
        throw DecodingError(u"objet JSON attendu"_s);
    QHash<QString, QString> texts;
    for (const QString &key : keys) {
        const QJsonValue value = document.object().value(key);
        if (value.isUndefined())
            throw DecodingError(u"clé « %1 » manquante"_s.arg(key));
        if (!value.isString())
            throw DecodingError(u"« %1 » n'est pas un texte"_s.arg(key));
        texts.insert(key, value.toString());
    }
    return texts;
}

// An absolute web address; nothing for texts that make none.
std::optional<QUrl> webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return std::nullopt;
    return url;
}

int portOrDefault(const QUrl &url)
{
    return url.port(url.scheme() == u"https" ? 443 : 80);
}

// Where the file may be sent: any https address, or plain http only to the backend's own origin (a local backend),
// so a tampered answer naming a plain-http address never receives the file.
bool isAcceptableUploadTarget(const QUrl &target, const QUrl &backend)
{
    if (target.scheme() == u"https")
        return true;
    return target.scheme() == backend.scheme() && target.host() == backend.host()
           && portOrDefault(target) == portOrDefault(backend);
}

// The server ends a connection without an answer when its body comes in slower than the rate it asks of every
// upload: a connection closed or reset while the medium was on its way is told as that cut, and the medium goes up
// again with the next sync. Any other failure is the transport's own, rethrown as it came (called from the handler
// that caught it).
[[noreturn]] void rethrowUploadFailure(const NetworkError &error)
{
    const QNetworkReply::NetworkError code = error.code();
    if (error.kind() == NetworkError::Kind::transport && error.bodyUnderway()
        && (code == QNetworkReply::RemoteHostClosedError || code == QNetworkReply::ContentReSendError
            || code == QNetworkReply::UnknownNetworkError))
        throw SocialError::upload(u"la connexion est trop lente, le serveur a interrompu l'envoi ; la prochaine "
                                  u"synchronisation réessaiera"_s);
    throw;
}

} // namespace

MediaUploader::MediaUploader(SupabaseClient &client)
    : m_client(client)
{
}

QCoro::Task<QUrl> MediaUploader::upload(PublishableMedia medium) const
{
    if (medium.kind == MediaKind::video || medium.data.size() > directLimit)
        return uploadSigned(m_client, std::move(medium));
    return uploadDirect(m_client, std::move(medium));
}

QCoro::Task<QUrl> MediaUploader::uploadDirect(SupabaseClient &client, PublishableMedia medium)
{
    medium.checkUploadable();
    SupabaseClient::FunctionCall call;
    call.function = kFunction;
    call.body = medium.data;
    call.contentType = medium.mimeType;
    call.timeout = std::chrono::seconds(300);
    QByteArray answer;
    try {
        answer = co_await client.functionRequest(std::move(call));
    } catch (const NetworkError &error) {
        rethrowUploadFailure(error);
    }
    const QHash<QString, QString> texts = requiredTexts(answer, {u"path"_s, u"publicUrl"_s});
    const std::optional<QUrl> address = webAddress(texts.value(u"publicUrl"_s));
    if (!address)
        throw SocialError::upload(u"URL invalide"_s);
    co_return *address;
}

QCoro::Task<QUrl> MediaUploader::uploadSigned(SupabaseClient &client, PublishableMedia medium)
{
    medium.checkUploadable();
    SupabaseClient::FunctionCall call;
    call.function = kFunction;
    call.body = QJsonDocument(QJsonObject{{u"contentType"_s, medium.mimeType}}).toJson(QJsonDocument::Compact);
    const QByteArray answer = co_await client.functionRequest(std::move(call));
    const QHash<QString, QString> texts = requiredTexts(answer, {u"path"_s, u"publicUrl"_s, u"signedUrl"_s});
    const std::optional<QUrl> signedAddress = webAddress(texts.value(u"signedUrl"_s));
    const std::optional<QUrl> publicAddress = webAddress(texts.value(u"publicUrl"_s));
    if (!signedAddress || !publicAddress || !isAcceptableUploadTarget(*signedAddress, client.url(QString())))
        throw SocialError::upload(u"URL signée invalide"_s);

    HttpRequest request;
    request.method = "PUT"_ba;
    request.url = *signedAddress;
    request.timeout = std::chrono::seconds(900);
    request.withHeader("Content-Type"_ba, medium.mimeType.toUtf8());
    // The signed address is the authority here; the user's token stays out of storage requests.
    request.withHeader("apikey"_ba, client.config().publishableKey.toUtf8());
    request.body = std::move(medium.data);
    HttpResponse reply;
    try {
        reply = co_await client.http().send(std::move(request));
    } catch (const NetworkError &error) {
        rethrowUploadFailure(error);
    }
    if (reply.isSuccess())
        co_return *publicAddress;
    const QString start = QString::fromUtf8(reply.body.left(200));
    throw SocialError::upload(u"HTTP %1 %2"_s.arg(reply.status).arg(start));
}

} // namespace vesko
