#pragma once
// A request that got no usable HTTP answer: no connection, a time-out, a connection cut in the middle, or a
// request ended because the client that sent it went away. The text never carries the query string of the address
// (tokens travel there).
#include "model/store/Error.h"

#include <QNetworkReply>
#include <QString>

namespace vesko {

class NetworkError : public Error {
public:
    enum class Kind { transport, timeout, cancelled };

    NetworkError(Kind kind, QNetworkReply::NetworkError code, QString detail);
    // From a finished reply whose transfer failed; the detail is Qt's text with the address's query removed.
    static NetworkError fromReply(const QNetworkReply &reply);
    // The client that sent the request was destroyed before the answer came.
    static NetworkError cancelled();

    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError code() const { return m_code; }
    QString message() const override;

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
    QString m_detail;
};

// True when the reply carries an HTTP answer whose status and body can be judged (2xx or an HTTP error status);
// false when the transfer itself failed, so the caller throws NetworkError::fromReply.
bool hasHttpAnswer(const QNetworkReply &reply);

} // namespace vesko
