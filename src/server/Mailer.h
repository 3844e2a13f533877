#pragma once
// Sends plain-text e-mails through the configured SMTP relay with libcurl, on a worker thread. TLS is required
// (smtps://, or STARTTLS on smtp://).
#include "server/ServerConfig.h"

#include <QCoroTask>

namespace vesko {

class Mailer {
public:
    explicit Mailer(ServerConfig::Smtp smtp);
    // True when the relay accepted the message.
    QCoro::Task<bool> operator()(QString to, QString subject, QString text) const;

private:
    ServerConfig::Smtp m_smtp;
};

} // namespace vesko
