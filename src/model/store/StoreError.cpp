#include "model/store/StoreError.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vesko {

StoreError::StoreError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString StoreError::message() const
{
    switch (m_kind) {
    case Kind::cannotOpen:
        return u"Impossible d'ouvrir la base de données : %1"_s.arg(m_detail);
    case Kind::notAStore:
        return u"Le fichier « %1 » n'est pas une base de données VeskoDesk. Il n'a pas été modifié."_s.arg(m_detail);
    case Kind::newerVersion:
        return u"Cette base de données (version %1) vient d'une version plus récente de VeskoDesk. "
               u"Mettez l'application à jour pour l'ouvrir ; le fichier n'a pas été modifié."_s.arg(m_detail);
    case Kind::saveFailed:
        return u"Impossible d'enregistrer les modifications : %1. Les données déjà enregistrées sont intactes."_s.arg(
            m_detail);
    }
    return m_detail;
}

QString StoreError::reasonForSqliteCode(int code, const QString &sqliteMessage)
{
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return u"le disque est plein"_s;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return u"le dossier ou le fichier est en lecture seule"_s;
    case SQLITE_CANTOPEN:
        return u"le fichier ne peut pas être ouvert ou créé (dossier absent ou en lecture seule)"_s;
    case SQLITE_IOERR:
        return u"erreur d'écriture sur le disque"_s;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"la base de données est occupée par un autre programme"_s;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return u"le fichier est endommagé"_s;
    default:
        return sqliteMessage.isEmpty() ? u"erreur SQLite %1"_s.arg(code) : sqliteMessage;
    }
}

} // namespace vesko
