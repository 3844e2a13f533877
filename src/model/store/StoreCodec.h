#pragma once
// How each field type is written to and read from its SQLite column.
#include "model/store/EntityDescriptor.h"

#include <QVariant>

namespace vesko {

class SqliteStatement;

namespace StoreCodec {
// The SQL column type of a field type.
QString sqlType(FieldType type);
// The value to bind: invalid for absence, else an integer, real, text or bytes.
QVariant toColumn(FieldType type, const QVariant &value);
// The field value of a column; invalid when the column is NULL.
QVariant fromColumn(FieldType type, const SqliteStatement &statement, int column);
// The size in bytes of the value as it is bound (two per character of a text); what SQLite's size limit measures.
qint64 boundSize(FieldType type, const QVariant &value);
// A table or column name quoted for SQL.
QString quoted(const QString &identifier);
// The side table that keeps one external bytes field, one row per owner that has a value.
QString externalTable(const QString &entity, const QString &field);
} // namespace StoreCodec

} // namespace vesko
