/*
 * Looks up fields and relationships of an entity by name, and gives the empty value for each field
 * type.
 */
#include "model/store/EntityDescriptor.h"

#include <QDateTime>
#include <QStringList>

namespace vesko {

int EntityDescriptor::fieldIndex(const QString &fieldName) const
{
    // A linear search by exact name. With duplicate names the first match wins, and -1 means the
    // name is absent.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName)
            return i;
    }
    return -1;
}

int EntityDescriptor::relationIndex(const QString &relationName) const
{
    for (int i = 0; i < relations.size(); ++i) {
        if (relations[i].name == relationName)
            return i;
    }
    return -1;
}

QVariant EntityDescriptor::emptyValue(FieldType type)
{
    switch (type) {
    case FieldType::text:
        return QString();
    case FieldType::boolean:
        return false;
    case FieldType::integer:
        return qint64(0);
    case FieldType::real:
        return 0.0;
    case FieldType::dateTime:
        // The epoch in UTC rather than a null QDateTime, so an empty date is still a valid moment.
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    case FieldType::bytes:
        // An empty but non-null array, unlike a default-constructed QByteArray().
        return QByteArray("");
    case FieldType::textList:
        return QStringList();
    case FieldType::bytesList:
        return QVariant::fromValue(QByteArrayList());
    case FieldType::optionalText:
    // Optional types share an invalid QVariant, which stands for no value.
    case FieldType::optionalDateTime:
    case FieldType::optionalBytes:
        return QVariant();
    }
    // Reached only for a value outside FieldType's enumerators.
    return QVariant();
}

} // namespace vesko
