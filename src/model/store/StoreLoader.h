#pragma once
// Opening a store file: refuses what is no VeskoDesk database or comes from a newer schema (before writing
// anything), creates or extends the tables of the schema, then loads every record but external bytes.
#include <QString>
#include <QUuid>

namespace vesko {

class ModelContext;
class Schema;
class SqliteDatabase;

class StoreLoader {
public:
    // Throws StoreError::notAStore when the file exists and does not start as a SQLite database.
    static void checkFileHeader(const QString &path);
    // Refuses a database of another program or of a newer schema. Writes nothing. Throws StoreError.
    static void validate(SqliteDatabase &db, const Schema &schema, const QString &path);
    // Sets the connection up, creates missing tables and columns, records the version; returns the store's id.
    static QUuid prepare(SqliteDatabase &db, const Schema &schema, bool inMemory);
    // Builds every object of the file in the context and links their relationships.
    static void load(ModelContext &context);
};

} // namespace vesko
