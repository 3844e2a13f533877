/*
 * An Error for an unreadable server answer, whose translated message embeds the stored detail.
 */
#include "backend/DecodingError.h"

#include <QCoreApplication>

namespace vesko {

DecodingError::DecodingError(QString detail)
    : m_detail(std::move(detail))
{
}

QString DecodingError::message() const
{
    return QCoreApplication::translate("DecodingError", "Réponse illisible du serveur : %1").arg(m_detail);
}

} // namespace vesko
