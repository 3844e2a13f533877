#include "model/social/SocialError.h"

#include <QCoreApplication>

namespace vesko {

SocialError::SocialError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

SocialError SocialError::upload(QString detail) { return SocialError(Kind::upload, std::move(detail)); }

QString SocialError::message() const
{
    switch (m_kind) {
    case Kind::upload:
        return QCoreApplication::translate("SocialError", "Envoi du média impossible : %1").arg(m_detail);
    }
    return m_detail;
}

} // namespace vesko
