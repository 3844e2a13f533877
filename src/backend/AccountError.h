#pragma once
// The errors the account services raise themselves, each with its French text.
#include "model/store/Error.h"

namespace vesko {

class AccountError : public Error {
public:
    enum class Kind {
        invalidEmail,
        weakPassword,
        emailAlreadyUsed,
        invalidCredentials,
        unsupported,
        passwordProtectionFailed,
    };

    explicit AccountError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const override;

private:
    Kind m_kind;
};

} // namespace vesko
