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

NetworkError NetworkError::cancelled()
{
    return NetworkError(Kind::cancelled, QNetworkReply::OperationCanceledError, {});
}

QString NetworkError::message() const
{
    switch (m_kind) {
    case Kind::timeout:
        return QCoreApplication::translate("NetworkError", "Le serveur n'a pas répondu à temps.");
    case Kind::cancelled:
        return QCoreApplication::translate("NetworkError", "La requête a été interrompue.");
    case Kind::tooLarge:
        return QCoreApplication::translate("NetworkError", "La réponse du serveur est trop volumineuse.");
    case Kind::invalidRequest:
        return QCoreApplication::translate("NetworkError", "Requête refusée : %1").arg(m_detail);
    case Kind::transport:
        break;
    }
    return QCoreApplication::translate("NetworkError", "Erreur réseau : %1").arg(m_detail);
}

bool NetworkError::mayHaveReachedService() const
{
    if (m_kind == Kind::invalidRequest)
        return false;
    if (m_kind != Kind::transport)
        return true;
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return false;
    default:
        return true;
    }
}

} // namespace vesko
