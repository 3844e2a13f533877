#include "model/store/StoreLoader.h"

#include "model/store/ModelContext.h"
#include "model/store/SqliteDatabase.h"
#include "model/store/StoreCodec.h"

#include "model/store/StoreLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kMetaTable = u"vesko_store"_s;
const QString kVersionKey = u"schemaVersion"_s;
const QString kStoreIDKey = u"storeID"_s;

QString metaValue(SqliteDatabase &db, const QString &key)
{
    auto &st = db.statement(u"SELECT value FROM vesko_store WHERE key = ?"_s, StoreError::Kind::cannotOpen);
    st.bind(1, key);
    const QString value = st.step() ? st.text(0) : QString();
    st.reset();
    return value;
}

void setMetaValue(SqliteDatabase &db, const QString &key, const QString &value)
{
    auto &st = db.statement(u"INSERT OR REPLACE INTO vesko_store (key, value) VALUES (?, ?)"_s,
                            StoreError::Kind::cannotOpen);
    st.bind(1, key);
    st.bind(2, value);
    st.run();
}

bool isVersionText(const QString &version)
{
    static const QRegularExpression pattern(u"^\\d{1,6}(\\.\\d{1,6})*$"_s);
    return pattern.match(version).hasMatch();
}

// The column definition of a relationship's reference: deleting the target cascades when the target's end of
// the relationship says so, and clears the reference otherwise.
QString referenceColumn(const Schema &schema, const EntityDescriptor *entity, int relation)
{
    const RelationDescriptor &r = entity->relations[relation];
    const auto &resolved = schema.relation(entity, relation);
    const bool cascade = resolved.target->relations[resolved.inverse].deleteRule == DeleteRule::cascade;
    return u"%1 INTEGER REFERENCES %2(pk) ON DELETE %3 DEFERRABLE INITIALLY DEFERRED"_s.arg(
        StoreCodec::quoted(r.name), StoreCodec::quoted(r.targetEntity), cascade ? u"CASCADE"_s : u"SET NULL"_s);
}

bool hasIndex(SqliteDatabase &db, const QString &name)
{
    auto &st = db.statement(u"SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"_s,
                            StoreError::Kind::cannotOpen);
    st.bind(1, name);
    const bool found = st.step();
    st.reset();
    return found;
}

// Statements that bring the file up to the schema; empty when it is already there.
QStringList missingDefinitions(SqliteDatabase &db, const Schema &schema)
{
    QStringList sql;
    if (!db.hasTable(kMetaTable))
        sql << u"CREATE TABLE vesko_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)"_s;
    for (const EntityDescriptor *e : schema.entities()) {
        QStringList wanted;
        for (const FieldDescriptor &f : e->fields) {
            if (!f.external)
                wanted << StoreCodec::quoted(f.name) + u' ' + StoreCodec::sqlType(f.type);
        }
        for (int r = 0; r < e->relations.size(); ++r) {
            if (e->relations[r].holdsColumn)
                wanted << referenceColumn(schema, e, r);
        }
        if (!db.hasTable(e->name)) {
            sql << u"CREATE TABLE %1 (pk INTEGER PRIMARY KEY AUTOINCREMENT%2%3)"_s.arg(
                StoreCodec::quoted(e->name), wanted.isEmpty() ? QString() : u", "_s, wanted.join(u", "_s));
        } else {
            const QStringList present = db.columns(e->name);
            for (const QString &definition : std::as_const(wanted)) {
                const QString column = definition.section(u'"', 1, 1);
                if (!present.contains(column))
                    sql << u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(StoreCodec::quoted(e->name), definition);
            }
        }
        for (const FieldDescriptor &f : e->fields) {
            const QString side = StoreCodec::externalTable(e->name, f.name);
            if (f.external && !db.hasTable(side)) {
                sql << u"CREATE TABLE %1 (owner INTEGER PRIMARY KEY REFERENCES %2(pk) ON DELETE CASCADE "
                       u"DEFERRABLE INITIALLY DEFERRED, data BLOB NOT NULL)"_s.arg(StoreCodec::quoted(side),
                                                                                   StoreCodec::quoted(e->name));
            }
        }
        for (int r = 0; r < e->relations.size(); ++r) {
            const QString index = u"%1_%2_index"_s.arg(e->name, e->relations[r].name);
            if (e->relations[r].holdsColumn && !hasIndex(db, index)) {
                sql << u"CREATE INDEX IF NOT EXISTS %1 ON %2(%3)"_s.arg(
                    StoreCodec::quoted(index), StoreCodec::quoted(e->name), StoreCodec::quoted(e->relations[r].name));
            }
        }
    }
    return sql;
}

} // namespace

void StoreLoader::checkFileHeader(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw StoreError(StoreError::Kind::cannotOpen,
                         u"le chemin désigne un dossier, pas un fichier (%1)"_s.arg(path));
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Qt's text is English: it goes to the log, the user gets the reason in French.
        qCWarning(lcStore) << "cannot read the store header" << path << file.errorString();
        throw StoreError(StoreError::Kind::cannotOpen,
                         u"le fichier ne peut pas être lu (droits insuffisants ?) (%1)"_s.arg(path));
    }
    static const QByteArray header("SQLite format 3\0", 16);
    if (file.read(16) != header)
        throw StoreError(StoreError::Kind::notAStore, path);
}

void StoreLoader::validate(SqliteDatabase &db, const Schema &schema, const QString &path)
{
    try {
        if (!db.hasTable(kMetaTable)) {
            // An empty database is ours to fill; one with another program's tables is not.
            auto &st = db.statement(u"SELECT count(*) FROM sqlite_master"_s, StoreError::Kind::cannotOpen);
            const bool empty = st.step() && st.integer(0) == 0;
            st.reset();
            if (!empty)
                throw StoreError(StoreError::Kind::notAStore, path);
            return;
        }
        const QString version = metaValue(db, kVersionKey);
        if (!isVersionText(version) || Schema::compareVersions(version, schema.version()) > 0)
            throw StoreError(StoreError::Kind::newerVersion, version.isEmpty() ? u"?"_s : version);
    } catch (const StoreError &e) {
        // A file SQLite cannot recognise is not ours; one it recognises but finds broken is a damaged store.
        if (db.lastErrorCode() == SQLITE_NOTADB)
            throw StoreError(StoreError::Kind::notAStore, path);
        if (db.lastErrorCode() == SQLITE_CORRUPT)
            throw StoreError(StoreError::Kind::damaged, path);
        throw;
    }
}

QUuid StoreLoader::prepare(SqliteDatabase &db, const Schema &schema, bool inMemory)
{
    if (!inMemory)
        db.execute(u"PRAGMA journal_mode = WAL"_s, StoreError::Kind::cannotOpen);
    db.execute(u"PRAGMA foreign_keys = ON"_s, StoreError::Kind::cannotOpen);

    const QStringList sql = missingDefinitions(db, schema);
    const bool fresh = !db.hasTable(kMetaTable);
    const QString stored = fresh ? QString() : metaValue(db, kVersionKey);
    const QString storedID = fresh ? QString() : metaValue(db, kStoreIDKey);
    const bool needsMeta = stored != schema.version() || QUuid::fromString(storedID).isNull();
    if (!sql.isEmpty() || needsMeta) {
        db.execute(u"BEGIN IMMEDIATE"_s, StoreError::Kind::cannotOpen);
        try {
            for (const QString &statement : std::as_const(sql))
                db.execute(statement, StoreError::Kind::cannotOpen);
            setMetaValue(db, kVersionKey, schema.version());
            if (QUuid::fromString(storedID).isNull())
                setMetaValue(db, kStoreIDKey, QUuid::createUuid().toString(QUuid::WithoutBraces));
            db.execute(u"COMMIT"_s, StoreError::Kind::cannotOpen);
        } catch (...) {
            db.rollback();
            throw;
        }
    }
    return QUuid::fromString(metaValue(db, kStoreIDKey));
}

void StoreLoader::load(ModelContext &context)
{
    SqliteDatabase &db = *context.m_db;
    const Schema &schema = context.schema();
    // Reference keys per entity, flat: for each loaded object, one key per column-holding relationship.
    QHash<const EntityDescriptor *, std::vector<ModelObject *>> referrers;
    QHash<const EntityDescriptor *, std::vector<qint64>> referenceKeys;
    // Short texts repeat across records (statuses, platforms, media types, colours): each distinct one of a field
    // is kept once and shared, which saves memory and keeps the texts that fetches compare in the cache. A field
    // whose texts keep differing (titles) takes no new ones past a few dozen: a large store would otherwise hash and
    // keep a second table of every title.
    constexpr qsizetype sharedTextLength = 24;
    constexpr qsizetype sharedTextsPerField = 64;

    for (const EntityDescriptor *e : schema.entities()) {
        QStringList columns{u"pk"_s};
        QList<int> fieldOfColumn;
        quint64 externalBits = 0;
        for (int f = 0; f < e->fields.size(); ++f) {
            if (e->fields[f].external) {
                externalBits |= quint64(1) << f;
            } else {
                columns << StoreCodec::quoted(e->fields[f].name);
                fieldOfColumn << f;
            }
        }
        QList<int> relationOfColumn;
        for (int r = 0; r < e->relations.size(); ++r) {
            if (e->relations[r].holdsColumn) {
                columns << StoreCodec::quoted(e->relations[r].name);
                relationOfColumn << r;
            }
        }
        std::vector<QSet<QString>> sharedTexts(size_t(fieldOfColumn.size()));
        auto &objects = context.liveObjectsFor(*e);
        auto &owners = referrers[e];
        auto &keys = referenceKeys[e];
        auto &st = db.statement(
            u"SELECT %1 FROM %2 ORDER BY pk"_s.arg(columns.join(u", "_s), StoreCodec::quoted(e->name)),
            StoreError::Kind::cannotOpen);
        qint64 maxKey = 0;
        while (st.step()) {
            std::unique_ptr<ModelObject> object = e->makeBlank();
            ModelObject *o = object.get();
            o->m_context = &context;
            o->m_primaryKey = st.integer(0);
            o->m_persisted = true;
            o->m_unloaded = externalBits;
            for (int c = 0; c < fieldOfColumn.size(); ++c) {
                const int f = fieldOfColumn[c];
                const FieldDescriptor &spec = e->fields[f];
                QVariant v = StoreCodec::fromColumn(spec.type, st, c + 1);
                if (v.metaType() == QMetaType::fromType<QString>()) {
                    const QString &text = *static_cast<const QString *>(v.constData());
                    if (text.size() <= sharedTextLength) {
                        QSet<QString> &shared = sharedTexts[size_t(c)];
                        if (const auto known = shared.constFind(text); known != shared.cend())
                            v = *known;
                        else if (shared.size() < sharedTextsPerField)
                            shared.insert(text);
                    }
                }
                if (!v.isValid()) {
                    if (spec.storeDefault) {
                        v = spec.storeDefault();
                        o->m_dirty |= quint64(1) << f; // the default is written back at the next save
                    } else {
                        v = EntityDescriptor::emptyValue(spec.type);
                    }
                }
                o->m_values[size_t(f)] = std::move(v);
            }
            if (!relationOfColumn.isEmpty()) {
                owners.push_back(o);
                for (int c = 0; c < relationOfColumn.size(); ++c) {
                    const int col = 1 + int(fieldOfColumn.size()) + c;
                    keys.push_back(st.isNull(col) ? 0 : st.integer(col));
                }
            }
            if (o->m_dirty)
                context.m_updated.insert(o);
            maxKey = std::max(maxKey, o->m_primaryKey);
            objects.add(o->m_primaryKey, std::move(object));
        }
        auto &seq = db.statement(u"SELECT seq FROM sqlite_sequence WHERE name = ?"_s, StoreError::Kind::cannotOpen);
        seq.bind(1, e->name);
        if (seq.step())
            maxKey = std::max(maxKey, seq.integer(0));
        seq.reset();
        context.m_nextKey[e] = maxKey + 1;
    }

    // Link in key order, so every to-many list comes out in insertion order.
    for (const EntityDescriptor *e : schema.entities()) {
        QList<int> relationOfColumn;
        for (int r = 0; r < e->relations.size(); ++r) {
            if (e->relations[r].holdsColumn)
                relationOfColumn << r;
        }
        const auto &owners = referrers[e];
        const auto &keys = referenceKeys[e];
        const size_t width = size_t(relationOfColumn.size());
        for (size_t i = 0; i < owners.size(); ++i) {
            ModelObject *o = owners[i];
            for (size_t c = 0; c < width; ++c) {
                const qint64 key = keys[i * width + c];
                if (key == 0)
                    continue;
                const int r = relationOfColumn[int(c)];
                const auto &resolved = schema.relation(e, r);
                ModelObject *target = context.liveObjectsFor(*resolved.target).find(key);
                if (!target)
                    continue;
                o->m_relations[size_t(r)].one = target;
                auto &back = target->m_relations[size_t(resolved.inverse)];
                if (resolved.target->relations[resolved.inverse].kind == RelationKind::toMany)
                    back.many.append(o);
                else
                    back.one = o;
            }
        }
    }
}

} // namespace vesko
