#pragma once
// A failure of the secret store other than a missing item: the status code of the keyring service and, when it
// gives one, its own message.
#include "model/store/Error.h"

namespace vesko {

class KeychainError : public Error {
public:
    enum class Kind { unexpectedStatus };

    explicit KeychainError(qint32 status, QString systemMessage = {})
        : m_status(status)
        , m_systemMessage(std::move(systemMessage))
    {
    }

    Kind kind() const { return Kind::unexpectedStatus; }
    qint32 status() const { return m_status; }
    // "Erreur Keychain : " followed by the service's message, or "code " and the status when it has none.
    QString message() const override
    {
        return QStringLiteral("Erreur Keychain : ")
               + (m_systemMessage.isEmpty() ? QStringLiteral("code %1").arg(m_status) : m_systemMessage);
    }

private:
    qint32 m_status;
    QString m_systemMessage;
};

} // namespace vesko
