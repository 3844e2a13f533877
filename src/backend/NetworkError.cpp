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
    detail.replace(url.toString(QUrl::FullyEncoded), safe).replace(url.toString(QUrl::PrettyDecoded), safe);
    if (url.hasQuery())
        detail.replace(url.query(QUrl::FullyEncoded), u"…"_s).replace(url.query(QUrl::PrettyDecoded), u"…"_s);
    const bool timedOut = reply.error() == QNetworkReply::OperationCanceledError
                          || reply.error() == QNetworkReply::TimeoutError;
    return NetworkError(timedOut ? Kind::timeout : Kind::transport, reply.error(), detail);
}

NetworkError NetworkError::cancelled()
{
    return NetworkError(Kind::cancelled, QNetworkReply::OperationCanceledError, {});
}

QString NetworkError::message() const
{
    if (m_kind == Kind::timeout)
        return QCoreApplication::translate("NetworkError", "Le serveur n'a pas répondu à temps.");
    if (m_kind == Kind::cancelled)
        return QCoreApplication::translate("NetworkError", "La requête a été interrompue.");
    return QCoreApplication::translate("NetworkError", "Erreur réseau : %1").arg(m_detail);
}

bool hasHttpAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Qt reports HTTP error statuses as content, protocol or server errors; connection and proxy failures,
    // cancellations, time-outs and connections cut after the headers are no answer to judge.
    const int error = reply.error();
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

} // namespace vesko
