/*
 * Builds network failures and turns them into a French sentence and into a judgement of whether
 * the service may have acted on the request. message() gives fixed sentences for time-outs,
 * cancellations and oversized replies, and joins the detail to a prefix for refused requests. For
 * transport failures it falls through to transportText(), which sorts Qt's reply codes into a few
 * classes. mayHaveReachedService() reads the same kind and code so a caller can tell whether
 * repeating the request might make the service act twice.
 */
#include "backend/NetworkError.h"

#include "model/store/ReasonSentence.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace vesko {

NetworkError::NetworkError(Kind kind, QNetworkReply::NetworkError code, QString detail, bool bodyUnderway)
    : m_kind(kind)
    , m_code(code)
    , m_detail(std::move(detail))
    , m_bodyUnderway(bodyUnderway)
{
}

NetworkError NetworkError::cancelled()
{
    // A cancellation has no detail to log, and bodyUnderway keeps its default of false.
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
        return withReason(QCoreApplication::translate("NetworkError", "Requête refusée : "), m_detail);
    // Only a transport failure leaves the switch, so its sentence is chosen by Qt's code below;
    // the other kinds never read m_code for their text.
    case Kind::transport:
        break;
    }
    return transportText(m_code);
}

QString NetworkError::transportText(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return QCoreApplication::translate("NetworkError",
                                           "Le serveur est introuvable : vérifie ta connexion à Internet.");
    case QNetworkReply::ConnectionRefusedError:
        return QCoreApplication::translate("NetworkError", "Le serveur a refusé la connexion.");
    case QNetworkReply::RemoteHostClosedError:
        return QCoreApplication::translate("NetworkError", "Le serveur a fermé la connexion avant de répondre.");
    case QNetworkReply::TimeoutError:
    // A transport failure carrying the cancellation code reads as a time-out, while
    // Kind::cancelled has its own sentence above.
    case QNetworkReply::OperationCanceledError:
        return QCoreApplication::translate("NetworkError", "Le serveur n'a pas répondu à temps.");
    case QNetworkReply::SslHandshakeFailedError:
        return QCoreApplication::translate("NetworkError", "La connexion sécurisée au serveur a échoué.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return QCoreApplication::translate("NetworkError",
                                           "Le réseau est indisponible : vérifie ta connexion à Internet.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QCoreApplication::translate("NetworkError", "Le proxy réseau n'a pas permis de joindre le serveur.");
    case QNetworkReply::ContentReSendError:
        return QCoreApplication::translate("NetworkError", "La connexion a été coupée pendant l'envoi.");
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return QCoreApplication::translate("NetworkError",
                                           "Le serveur a renvoyé la requête vers une autre adresse : elle a été "
                                           "refusée.");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QCoreApplication::translate("NetworkError", "L'adresse du serveur n'est pas valide.");
    case QNetworkReply::ProtocolFailure:
        return QCoreApplication::translate("NetworkError", "La réponse du serveur est illisible.");
    // Every code not listed, including Qt's HTTP-level and content codes, gets the generic
    // sentence.
    default:
        return QCoreApplication::translate("NetworkError", "La connexion au serveur a échoué.");
    }
}

bool NetworkError::mayHaveReachedService() const
{
    // A request refused before sending never left this computer.
    if (m_kind == Kind::invalidRequest)
        return false;
    // A time-out, a cancellation or an oversized reply can all come after the service received the
    // request, so these count as possibly delivered.
    if (m_kind != Kind::transport)
        return true;
    // Only failures that happen before the request can be delivered return false: an unknown host,
    // a refused connection, a failed proxy or TLS handshake, or an unusable scheme. A closed
    // connection or ContentReSendError falls to the default, so a cut upload reports true.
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
