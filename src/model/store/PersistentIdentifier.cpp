/*
 * Turns a store identity into slash-separated bytes and parses it back. decode returns a value
 * only for the five-part layout that encoded produces, with a valid store uuid, a positive row and
 * an entity name made only of letters and digits.
 */
#include "model/store/PersistentIdentifier.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {
constexpr char kPrefix[] = "vesko-id";
constexpr char kVersion[] = "1";
} // namespace

PersistentIdentifier::PersistentIdentifier(QUuid storeID, QString entityName, qint64 primaryKey)
    : m_storeID(storeID)
    , m_entityName(std::move(entityName))
    , m_primaryKey(primaryKey)
{
}

QByteArray PersistentIdentifier::encoded() const
{
    return QByteArray(kPrefix) + '/' + kVersion + '/' + m_storeID.toByteArray(QUuid::WithoutBraces) + '/'
           + m_entityName.toUtf8() + '/' + QByteArray::number(m_primaryKey);
}

std::optional<PersistentIdentifier> PersistentIdentifier::decode(const QByteArray &bytes)
{
    const QList<QByteArray> parts = bytes.split('/');
    // An entity name holding '/' splits into more than five parts, so it is refused here.
    if (parts.size() != 5 || parts[0] != kPrefix || parts[1] != kVersion)
        return std::nullopt;
    const QUuid store = QUuid::fromString(QString::fromLatin1(parts[2]));
    bool ok = false;
    const qint64 key = parts[4].toLongLong(&ok);
    const QString entity = QString::fromUtf8(parts[3]);
    // A row of zero or less would give an identifier whose isValid() is false, so it is refused.
    if (store.isNull() || !ok || key <= 0 || entity.isEmpty())
        return std::nullopt;
    for (QChar c : entity) {
        if (!c.isLetterOrNumber())
            return std::nullopt;
    }
    return PersistentIdentifier(store, entity, key);
}

} // namespace vesko
