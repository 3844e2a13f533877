#include "backend/NetworkError.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace vesko {

NetworkError::NetworkError(Kind kind, QNetworkReply::NetworkError code, QString detail)
    : m_kind(kind)
    , m_code(code)
    , m_detail(std::move(detail))
{
}

NetworkError NetworkError::fromReply(const QNetworkReply &reply)
{
    QString detail = reply.errorString();
    // Qt's texts quote the whole address; keep only what carries no secret.
    const QUrl url = reply.request().url();
    const QString safe = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    for (const QUrl::ComponentFormattingOptions form : {QUrl::ComponentFormattingOptions(QUrl::FullyEncoded),
                                                        QUrl::ComponentFormattingOptions(QUrl::PrettyDecoded),
                                                        QUrl::ComponentFormattingOptions(QUrl::FullyDecoded)})
        detail.replace(url.toString(form), safe);
    if (url.hasQuery())
        detail.replace(url.query(QUrl::FullyEncoded), u"…"_s).replace(url.query(QUrl::PrettyDecoded), u"…"_s);
    const bool timedOut = reply.error() == QNetworkReply::OperationCanceledError
                          || reply.error() == QNetworkReply::TimeoutError;
    return NetworkError(timedOut ? Kind::timeout : Kind::transport, reply.error(), detail);
}

QString NetworkError::message() const
{
    if (m_kind == Kind::timeout)
        return QCoreApplication::translate("NetworkError", "Le serveur n'a pas répondu à temps.");
    return QCoreApplication::translate("NetworkError", "Erreur réseau : %1").arg(m_detail);
}

bool hasHttpAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    // Content errors (4xx) and server errors (5xx) are HTTP answers; connection, proxy and protocol failures,
    // cancellations and cut transfers are not.
    return error == QNetworkReply::NoError
           || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace vesko
