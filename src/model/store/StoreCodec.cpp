/*
 * Maps model field types to SQLite column types and converts values both ways between their model
 * form and their column form. fromColumn reads back what toColumn writes for the same type. Lists
 * are stored as compact JSON text, with each entry of a bytes list as a base64 string. Date-times
 * are stored as milliseconds since the epoch.
 */
#include "model/store/StoreCodec.h"

#include "model/store/SqliteDatabase.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

QString StoreCodec::sqlType(FieldType type)
{
    switch (type) {
    case FieldType::boolean:
    case FieldType::integer:
    case FieldType::dateTime:
    case FieldType::optionalDateTime:
        return u"INTEGER"_s;
    case FieldType::real:
        return u"REAL"_s;
    case FieldType::bytes:
    case FieldType::optionalBytes:
        return u"BLOB"_s;
    case FieldType::text:
    case FieldType::optionalText:
    case FieldType::textList:
    case FieldType::bytesList:
        return u"TEXT"_s;
    }
    // Reached only by a type value outside the listed enumerators.
    return u"TEXT"_s;
}

QString StoreCodec::quoted(const QString &identifier)
{
    // Inner quotes are doubled, so a"b becomes "a""b".
    return u'"' + QString(identifier).replace(u'"', u"\"\""_s) + u'"';
}

QString StoreCodec::externalTable(const QString &entity, const QString &field)
{
    return entity + u"__"_s + field;
}

QVariant StoreCodec::toColumn(FieldType type, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::boolean:
        return qint64(value.toBool() ? 1 : 0);
    case FieldType::integer:
        return value.toLongLong();
    case FieldType::real:
        return value.toDouble();
    case FieldType::dateTime:
    case FieldType::optionalDateTime:
        // An invalid date-time is stored as NULL, even for the non-optional type.
        return value.toDateTime().isValid() ? QVariant(value.toDateTime().toMSecsSinceEpoch()) : QVariant();
    case FieldType::bytes:
    case FieldType::optionalBytes:
        return value.toByteArray();
    case FieldType::text:
    case FieldType::optionalText:
        return value.toString();
    case FieldType::textList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
    case FieldType::bytesList: {
        QJsonArray array;
        for (const QByteArray &b : value.value<QByteArrayList>())
            array.append(QString::fromLatin1(b.toBase64()));
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    }
    return {};
}

// Gives the size a value takes when it is bound, in the units the binds pass to SQLite. Blobs
// count their bytes, text counts two bytes per UTF-16 unit, and lists count the length of their
// encoded JSON. Numbers, booleans and dates count as zero.
qint64 StoreCodec::boundSize(FieldType type, const QVariant &value)
{
    if (!value.isValid())
        return 0;
    switch (type) {
    case FieldType::bytes:
    case FieldType::optionalBytes:
        return value.toByteArray().size();
    case FieldType::text:
    case FieldType::optionalText:
        return qint64(value.toString().size()) * 2;
    case FieldType::textList:
    case FieldType::bytesList:
        return qint64(toColumn(type, value).toString().size()) * 2;
    default:
        return 0;
    }
}

QVariant StoreCodec::fromColumn(FieldType type, const SqliteStatement &st, int column)
{
    if (st.isNull(column))
        return {};
    switch (type) {
    case FieldType::boolean:
        return st.integer(column) != 0;
    case FieldType::integer:
        return st.integer(column);
    case FieldType::real:
        return st.real(column);
    case FieldType::dateTime:
    case FieldType::optionalDateTime:
        // The value is read back in UTC, so the instant is the same but the time zone it was saved
        // with is not kept.
        return QDateTime::fromMSecsSinceEpoch(st.integer(column), Qt::UTC);
    case FieldType::bytes:
    case FieldType::optionalBytes:
        return st.blob(column);
    case FieldType::text:
    case FieldType::optionalText:
        return st.text(column);
    case FieldType::textList: {
        // Anything that is no JSON array of texts reads as the empty list.
        QStringList list;
        for (const QJsonValue &v : QJsonDocument::fromJson(st.text(column).toUtf8()).array()) {
            if (v.isString())
                list.append(v.toString());
        }
        return list;
    }
    case FieldType::bytesList: {
        QByteArrayList list;
        // An entry that is not a string reads as an empty string and so becomes an empty byte
        // array. The text list drops such entries instead.
        for (const QJsonValue &v : QJsonDocument::fromJson(st.text(column).toUtf8()).array())
            list.append(QByteArray::fromBase64(v.toString().toLatin1()));
        return QVariant::fromValue(list);
    }
    }
    return {};
}

} // namespace vesko
