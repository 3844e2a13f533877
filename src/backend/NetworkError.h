#pragma once
// A request that got no usable HTTP answer: no connection, a time-out, a connection cut in the middle, a reply
// larger than allowed, a request refused before sending (a header value with a control character), or a request
// ended on purpose (cancelled, or its client went away). The detail never carries a secret or the address's query
// string (tokens travel there): HttpClient masks them before building the error.
#include "model/store/Error.h"

#include <QNetworkReply>
#include <QString>

namespace vesko {

class NetworkError : public Error {
public:
    enum class Kind { transport, timeout, cancelled, tooLarge, invalidRequest };

    // `bodyUnderway`: part of the request's body had left when the connection failed, and no answer came.
    NetworkError(Kind kind, QNetworkReply::NetworkError code, QString detail, bool bodyUnderway = false);
    // Cancelled by its caller, or its client or network manager went away before the answer came.
    static NetworkError cancelled();

    Kind kind() const { return m_kind; }
    // Qt's code for transport failures and time-outs; NoError for the other kinds.
    QNetworkReply::NetworkError code() const { return m_code; }
    // Qt's own English text, for the log only: message() never shows it.
    const QString &detail() const { return m_detail; }
    // Whether the connection failed while the request's body was on its way, before any answer.
    bool bodyUnderway() const { return m_bodyUnderway; }
    // One French sentence per class of failure (no host, refused, cut, secure connection, no network, proxy, …).
    QString message() const override;
    static QString transportText(QNetworkReply::NetworkError code);
    // False when the request surely never reached the service: refused before sending, a refused connection, an
    // unknown host, a failed proxy or TLS handshake. True otherwise (a time-out, a cut connection, a repeat the
    // transport refused, a cancellation, a reply too large): the service may have acted on it.
    bool mayHaveReachedService() const;

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
    QString m_detail;
    bool m_bodyUnderway = false;
};

} // namespace vesko
