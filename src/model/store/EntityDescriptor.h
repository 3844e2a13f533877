#pragma once
// What the store knows of one model class: its typed fields (with store defaults and external storage) and its
// relationships (kind, inverse, delete rule, which end holds the column). Each model class declares one, once.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace vesko {

class ModelObject;

enum class FieldType {
    text,             // QString
    optionalText,     // QString or null
    boolean,          // bool
    integer,          // qint64
    real,             // double
    dateTime,         // QDateTime (UTC), stored as milliseconds since 1970
    optionalDateTime, // QDateTime or null
    bytes,            // QByteArray
    optionalBytes,    // QByteArray or null
    textList,         // QStringList, stored as a JSON array
    bytesList,        // QByteArrayList, stored as a JSON array of Base64 texts
};

struct FieldDescriptor {
    QString name;
    FieldType type;
    // Kept in a side table and read only when the field is read; never loaded by fetches.
    bool external = false;
    // The value a stored record reads when it lacks one; it is written back at the next save.
    std::function<QVariant()> storeDefault = {};
};

enum class RelationKind { toOne, toMany };
enum class DeleteRule { nullify, cascade };

struct RelationDescriptor {
    QString name;
    QString targetEntity;
    RelationKind kind;
    QString inverse;
    // What deleting this object does to the objects at the other end.
    DeleteRule deleteRule = DeleteRule::nullify;
    // True on the to-one end whose table holds the reference column.
    bool holdsColumn = false;
};

struct EntityDescriptor {
    QString name;
    QList<FieldDescriptor> fields;
    QList<RelationDescriptor> relations;
    std::function<std::unique_ptr<ModelObject>()> makeBlank;
    // Many rows the first window does not show (the posts, their variants and media): a store opened from a file
    // reads them on a thread of their own while the rest loads and the window builds, and takes them in on first
    // use. An entity whose rows refer to such rows must be read in the background too.
    bool readInBackground = false;

    int fieldIndex(const QString &fieldName) const;
    int relationIndex(const QString &relationName) const;
    // The null value of a field of this type: what a new blank object holds.
    static QVariant emptyValue(FieldType type);
};

} // namespace vesko
