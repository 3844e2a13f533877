#pragma once
// Failures of the social platform clients and of the media upload. One family, one case per way of failing; each
// case carries its own payload and gives its French text through message(). More cases join as clients are added.
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class SocialError : public Error {
public:
    enum class Kind {
        upload, // a medium could not be stored; detail() says why ("URL invalide", "HTTP 403 …")
    };

    static SocialError upload(QString detail);

    Kind kind() const { return m_kind; }
    // The case's text, as given when the error was raised.
    const QString &detail() const { return m_detail; }
    QString message() const override;

private:
    SocialError(Kind kind, QString detail);

    Kind m_kind;
    QString m_detail;
};

} // namespace vesko
