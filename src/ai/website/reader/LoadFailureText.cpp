/*
 * Turns a failed page load into a short French reason. An HTTP status keeps its number,
 * certificate problems share one text, each listed Chromium network code gets its own sentence,
 * and anything else gets a generic network reason. The QWebEngineLoadingInfo overload logs the raw
 * details, then hands the domain and code to the first overload.
 */
#include "ai/website/reader/LoadFailureText.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

Q_LOGGING_CATEGORY(lcSiteLoad, "vesko.site-reader")

// Chromium's network error codes (net/base/net_error_list.h) that a user meets.
enum NetError : int {
    timedOut = -7,
    connectionClosed = -100,
    connectionReset = -101,
    connectionRefused = -102,
    connectionAborted = -103,
    connectionFailed = -104,
    nameNotResolved = -105,
    internetDisconnected = -106,
    sslProtocolError = -107,
    addressUnreachable = -109,
    connectionTimedOut = -118,
    proxyConnectionFailed = -130,
    nameResolutionFailed = -137,
    // The certificate codes form a band, so first is the lower bound and last the upper: -202
    // falls inside, while -310 does not.
    certificateFirst = -299, // -200 … -299: the site's certificate
    certificateLast = -200,
    tooManyRedirects = -310,
    emptyResponse = -324,
    insecureResponse = -501,
};

} // namespace

QString loadFailureText(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    // This is checked before the code ranges, so a status such as 404 reads "(404)" and is never
    // matched against the network codes below.
    if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return u"le serveur du site a répondu par une erreur (%1)"_s.arg(code);
    // Either the certificate domain, or a code in the -299 to -200 band, or -501 gives the
    // certificate text, whatever domain reported it.
    if (domain == QWebEngineLoadingInfo::CertificateErrorDomain || (code >= certificateFirst && code <= certificateLast)
        || code == insecureResponse)
        return u"le certificat de sécurité du site n'est pas valide"_s;
    switch (code) {
    case nameNotResolved:
    case nameResolutionFailed:
        return u"cette adresse ne mène à aucun site ; vérifie qu'elle est bien écrite"_s;
    case internetDisconnected:
        return u"cet ordinateur n'est pas connecté à Internet"_s;
    case connectionRefused:
        return u"le serveur du site a refusé la connexion"_s;
    case timedOut:
    case connectionTimedOut:
        return u"le site n'a pas répondu à temps"_s;
    case connectionClosed:
    case connectionReset:
    case connectionAborted:
    case connectionFailed:
    case emptyResponse:
        return u"la connexion au site a été coupée"_s;
    case addressUnreachable:
        return u"le serveur du site est injoignable"_s;
    case sslProtocolError:
        return u"la connexion sécurisée au site a échoué"_s;
    case proxyConnectionFailed:
        return u"le proxy réseau ne répond pas"_s;
    case tooManyRedirects:
        return u"le site redirige sans fin d'une page à l'autre"_s;
    default:
        break;
    }
    // Any code not listed above, in any domain other than HTTP, ends with this generic reason.
    return u"une erreur réseau a empêché son chargement"_s;
}

QString loadFailureText(const QWebEngineLoadingInfo &info)
{
    // The address is logged without its query and user info, and the raw code goes only to the
    // log, never to the returned text.
    qCWarning(lcSiteLoad).noquote() << "load of" << info.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                    << "failed:" << info.errorString() << "(code" << info.errorCode() << "domain"
                                    << int(info.errorDomain()) << ")";
    return loadFailureText(info.errorDomain(), info.errorCode());
}

} // namespace vesko
