#pragma once
// Base of every error the system throws. Each family derives from it, carries its kind and payload, and gives its
// user-facing French text through message().
#include <QByteArray>
#include <QString>
#include <exception>

namespace vesko {

class Error : public std::exception {
public:
    // The French text shown to the user. Never carries secrets.
    virtual QString message() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

} // namespace vesko
