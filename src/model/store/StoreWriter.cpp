/*
 * Writes a context's pending inserts, updated columns and deletes inside one BEGIN IMMEDIATE
 * transaction, in that order, rolling back and rethrowing on any failure. StoreWriterAccess reads
 * each object's key, values and related objects and turns a bit mask into column names, bound
 * values and the list of external fields. External fields live in a table of their own per field,
 * keyed by the owner's key, and are written after the owner's row. Every UPDATE or DELETE of an
 * object's own row must touch a row, otherwise the save stops as a conflict.
 */
#include "model/store/StoreWriter.h"

#include "model/store/ModelContext.h"
#include "model/store/SqliteDatabase.h"
#include "model/store/StoreCodec.h"
#include "model/store/StoreLog.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// An UPDATE or DELETE of an object's own row that changed nothing: the row was removed or replaced behind this
// store's back. Saving on would report success for changes that went nowhere.
[[noreturn]] void conflict(const ModelObject &o, qint64 key, const char *what)
{
    qCWarning(lcStore) << what << "of" << o.entity().name << key << "changed no row";
    throw StoreError(StoreError::Kind::conflict,
                     u"un élément enregistré a été modifié ou supprimé par un autre programme"_s);
}

} // namespace

// Mask bits select fields first and then relationships offset by the field count: with three
// fields, bit 4 selects relationship 1.
class StoreWriterAccess {
public:
    // An invalid value deletes the owner's bytes from the side table; any other value is stored as
    // a byte array with INSERT OR REPLACE.
    static void writeExternal(SqliteDatabase &db, const ModelObject &o, int field, const QVariant &value)
    {
        const QString table = StoreCodec::quoted(
            StoreCodec::externalTable(o.entity().name, o.entity().fields[field].name));
        db.beforeWrite();
        if (!value.isValid()) {
            auto &del = db.statement(u"DELETE FROM %1 WHERE owner = ?"_s.arg(table));
            del.bind(1, qint64(o.m_primaryKey));
            del.run();
            return;
        }
        auto &st = db.statement(u"INSERT OR REPLACE INTO %1 (owner, data) VALUES (?, ?)"_s.arg(table));
        st.bind(1, qint64(o.m_primaryKey));
        st.bind(2, value.toByteArray());
        st.run();
    }

    // Column names, values and external fields to write for the columns selected by mask.
    static void collect(const ModelObject &o, quint64 mask, QStringList &names, QVariantList &values,
                        QList<int> &externals)
    {
        const EntityDescriptor &e = o.entity();
        for (int f = 0; f < e.fields.size(); ++f) {
            if (!(mask & (quint64(1) << f)))
                continue;
            // External fields get no column in the owner's row; they are handed back so the caller
            // writes them to their side table.
            if (e.fields[f].external) {
                externals << f;
                continue;
            }
            names << StoreCodec::quoted(e.fields[f].name);
            values << StoreCodec::toColumn(e.fields[f].type, o.m_values[size_t(f)]);
        }
        for (int r = 0; r < e.relations.size(); ++r) {
            // Only relationships that hold a column are written; a relationship whose `one` is
            // empty writes NULL rather than a key.
            if (!e.relations[r].holdsColumn || !(mask & (quint64(1) << (e.fields.size() + r))))
                continue;
            names << StoreCodec::quoted(e.relations[r].name);
            const ModelObject *target = o.m_relations[size_t(r)].one;
            values << (target ? QVariant(target->m_primaryKey) : QVariant());
        }
    }
};

void StoreWriter::write(ModelContext &context)
{
    SqliteDatabase &db = *context.m_db;
    // IMMEDIATE takes SQLite's write lock at once, so a database busy with another writer fails
    // here, before any statement runs.
    db.execute(u"BEGIN IMMEDIATE"_s);
    try {
        // A new object writes every column through the all-ones mask, with its key as the first
        // column.
        for (ModelObject *o : context.m_inserted) {
            QStringList names{u"pk"_s};
            QVariantList values{QVariant(o->m_primaryKey)};
            QList<int> externals;
            StoreWriterAccess::collect(*o, ~quint64(0), names, values, externals);
            // One placeholder per column: a key plus two fields gives "?, ?, ?".
            QStringList marks(names.size(), u"?"_s);
            auto &st = db.statement(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(StoreCodec::quoted(o->entity().name),
                                                                             names.join(u", "_s), marks.join(u", "_s)));
            for (int i = 0; i < values.size(); ++i)
                st.bindVariant(i + 1, values[i]);
            db.beforeWrite();
            st.run();
            for (int f : std::as_const(externals)) {
                // A new object with an unset external field has no bytes to store, so no
                // side-table row is written for it.
                if (o->m_values[size_t(f)].isValid())
                    StoreWriterAccess::writeExternal(db, *o, f, o->m_values[size_t(f)]);
            }
        }
        // Only the columns flagged in the object's dirty mask are written.
        for (ModelObject *o : std::as_const(context.m_updated)) {
            QStringList names;
            QVariantList values;
            QList<int> externals;
            StoreWriterAccess::collect(*o, o->m_dirty, names, values, externals);
            if (!names.isEmpty()) {
                QStringList assignments;
                for (const QString &n : std::as_const(names))
                    assignments << n + u" = ?"_s;
                auto &st = db.statement(u"UPDATE %1 SET %2 WHERE pk = ?"_s.arg(StoreCodec::quoted(o->entity().name),
                                                                               assignments.join(u", "_s)));
                for (int i = 0; i < values.size(); ++i)
                    st.bindVariant(i + 1, values[i]);
                // The key follows the assigned values: with two assignments it is parameter 3.
                st.bind(int(values.size()) + 1, o->m_primaryKey);
                db.beforeWrite();
                st.run();
                // No changed row means the row was removed or replaced outside this store.
                if (db.changes() == 0)
                    conflict(*o, o->m_primaryKey, "update");
            } else if (!externals.isEmpty()) {
                // Only side-table bytes changed: their owner's row must still be there.
                auto &exists = db.statement(
                    u"SELECT 1 FROM %1 WHERE pk = ?"_s.arg(StoreCodec::quoted(o->entity().name)));
                exists.bind(1, o->m_primaryKey);
                const bool found = exists.step();
                exists.reset();
                if (!found)
                    conflict(*o, o->m_primaryKey, "bytes update");
            }
            // Runs after the owner's row was updated or found; an invalid value here removes the
            // stored bytes.
            for (int f : std::as_const(externals))
                StoreWriterAccess::writeExternal(db, *o, f, o->m_values[size_t(f)]);
        }
        for (ModelObject *o : context.m_toDelete) {
            auto &st = db.statement(u"DELETE FROM %1 WHERE pk = ?"_s.arg(StoreCodec::quoted(o->entity().name)));
            st.bind(1, o->m_primaryKey);
            db.beforeWrite();
            st.run();
            if (db.changes() == 0)
                conflict(*o, o->m_primaryKey, "delete");
        }
        // Called before COMMIT as before each write statement.
        db.beforeWrite();
        db.execute(u"COMMIT"_s);
    } catch (...) {
        // Any exception, a conflict included, undoes the whole save before it reaches the caller.
        db.rollback();
        throw;
    }
}

} // namespace vesko
