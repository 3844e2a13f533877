#include "model/store/StoreLoader.h"

#include "model/store/ModelContext.h"
#include "model/store/SqliteDatabase.h"
#include "model/store/StoreCodec.h"

#include "model/store/StoreLog.h"
#include "model/store/ThreadStart.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <future>
#include <optional>
#include <sqlite3.h>
#include <unordered_map>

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

// A table is read in key order: a key out of order is a damaged page that still reads.
void followKeyOrder(std::optional<qint64> &previous, qint64 key, const QString &path)
{
    if (previous && key <= *previous)
        throw StoreError(StoreError::Kind::damaged, path);
    previous = key;
}

std::function<void(const EntityDescriptor &)> &beforeBackgroundRead()
{
    static std::function<void(const EntityDescriptor &)> hook;
    return hook;
}

bool isReady(const StoreBackgroundRead::Entity &entity)
{
    return entity.ended.load(std::memory_order_acquire);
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

StoreLoader::RowQuery StoreLoader::rowQuery(const EntityDescriptor &e)
{
    RowQuery query;
    QStringList columns{u"pk"_s};
    for (int f = 0; f < e.fields.size(); ++f) {
        if (e.fields[f].external) {
            query.externalBits |= quint64(1) << f;
        } else {
            columns << StoreCodec::quoted(e.fields[f].name);
            query.fieldOfColumn << f;
        }
    }
    for (int r = 0; r < e.relations.size(); ++r) {
        if (e.relations[r].holdsColumn) {
            columns << StoreCodec::quoted(e.relations[r].name);
            query.relationOfColumn << r;
        }
    }
    query.sql = u"SELECT %1 FROM %2 ORDER BY pk"_s.arg(columns.join(u", "_s), StoreCodec::quoted(e.name));
    return query;
}

// Reads every row of one entity in key order into blank objects that belong to no context yet, with their
// reference keys (one per column-holding relationship, flat). Uses only `db`: safe on any thread that owns it.
void StoreLoader::readRows(SqliteDatabase &db, const EntityDescriptor &e, StoreRows &rows, const QString &path)
{
    // Short texts repeat across records (statuses, platforms, media types, colours): each distinct one of a field
    // is kept once and shared, which saves memory and keeps the texts that fetches compare in the cache. A field
    // whose texts keep differing (titles) takes no new ones past a few dozen: a large store would otherwise hash and
    // keep a second table of every title.
    constexpr qsizetype sharedTextLength = 24;
    constexpr qsizetype sharedTextsPerField = 64;

    const RowQuery query = rowQuery(e);
    const QList<int> &fieldOfColumn = query.fieldOfColumn;
    const QList<int> &relationOfColumn = query.relationOfColumn;
    std::vector<QSet<QString>> sharedTexts(size_t(fieldOfColumn.size()));
    auto &st = db.statement(query.sql, StoreError::Kind::cannotOpen);
    std::optional<qint64> previousKey;
    while (st.step()) {
        const qint64 key = st.integer(0);
        followKeyOrder(previousKey, key, path);
        std::unique_ptr<ModelObject> object = e.makeBlank();
        ModelObject *o = object.get();
        o->m_primaryKey = key;
        o->m_persisted = true;
        o->m_unloaded = query.externalBits;
        for (int c = 0; c < fieldOfColumn.size(); ++c) {
            const int f = fieldOfColumn[c];
            const FieldDescriptor &spec = e.fields[f];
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
        for (int c = 0; c < relationOfColumn.size(); ++c) {
            const int col = 1 + int(fieldOfColumn.size()) + c;
            rows.referenceKeys.push_back(st.isNull(col) ? 0 : st.integer(col));
        }
        rows.maxKey = std::max(rows.maxKey, o->m_primaryKey);
        rows.objects.push_back(std::move(object));
    }
    auto &seq = db.statement(u"SELECT seq FROM sqlite_sequence WHERE name = ?"_s, StoreError::Kind::cannotOpen);
    seq.bind(1, e.name);
    if (seq.step())
        rows.maxKey = std::max(rows.maxKey, seq.integer(0));
    seq.reset();
}

// Links each object of `owners` (all of `e`) to the targets its reference keys name, in key order, so every
// to-many list comes out in insertion order.
void StoreLoader::linkRows(ModelContext &context, const EntityDescriptor &e, const std::vector<ModelObject *> &owners,
                           const std::vector<qint64> &keys)
{
    // Per reference column, looked up once: the relationship, its inverse and where its targets live.
    struct Column {
        int relation;
        int inverse;
        bool inverseIsMany;
        const ModelContext::LiveObjects *targets;
    };
    std::vector<Column> columns;
    for (int r = 0; r < e.relations.size(); ++r) {
        if (!e.relations[r].holdsColumn)
            continue;
        const auto &resolved = context.schema().relation(&e, r);
        const auto live = context.m_objects.find(resolved.target);
        columns.push_back({r, resolved.inverse,
                           resolved.target->relations[resolved.inverse].kind == RelationKind::toMany,
                           live == context.m_objects.end() ? nullptr : &live->second});
    }
    const size_t width = columns.size();
    for (size_t i = 0; i < owners.size() && width > 0; ++i) {
        ModelObject *o = owners[i];
        for (size_t c = 0; c < width; ++c) {
            const qint64 key = keys[i * width + c];
            const Column &column = columns[c];
            ModelObject *target = key != 0 && column.targets ? column.targets->find(key) : nullptr;
            if (!target)
                continue;
            o->m_relations[size_t(column.relation)].one = target;
            auto &back = target->m_relations[size_t(column.inverse)];
            if (column.inverseIsMany)
                back.many.append(o);
            else
                back.one = o;
        }
    }
}

ModelObject *StoreLoader::liveObject(ModelContext &context, const EntityDescriptor &entity, qint64 key)
{
    const auto it = context.m_objects.find(&entity);
    return it == context.m_objects.end() ? nullptr : it->second.find(key);
}

bool StoreLoader::readsInBackground(const ModelContext &context, const EntityDescriptor &entity)
{
    return entity.readInBackground && !context.isInMemory();
}

// The objects read: owned by the context, counted for the defaults to write back.
void StoreLoader::adoptRows(ModelContext &context, const EntityDescriptor &e, StoreRows &rows)
{
    auto &objects = context.m_objects[&e];
    std::vector<ModelObject *> owners;
    owners.reserve(rows.objects.size());
    for (std::unique_ptr<ModelObject> &object : rows.objects) {
        ModelObject *o = object.get();
        o->m_context = &context;
        if (o->m_dirty)
            context.m_updated.insert(o);
        owners.push_back(o);
        objects.add(o->m_primaryKey, std::move(object));
    }
    rows.objects.clear();
    rows.owners = std::move(owners);
    context.m_nextKey[&e] = rows.maxKey + 1;
}

void StoreLoader::load(ModelContext &context, bool walkBackgroundTables)
{
    SqliteDatabase &db = *context.m_db;
    const Schema &schema = context.schema();
    std::unordered_map<const EntityDescriptor *, StoreRows> read;
    for (const EntityDescriptor *e : schema.entities()) {
        if (readsInBackground(context, *e))
            continue;
        StoreRows &rows = read[e];
        readRows(db, *e, rows, context.path());
        adoptRows(context, *e, rows);
    }
    for (const EntityDescriptor *e : schema.entities()) {
        if (const auto rows = read.find(e); rows != read.end())
            linkRows(context, *e, rows->second.owners, rows->second.referenceKeys);
    }
    // The lists that the rows still being read will fill say so, and take them in when first read.
    for (const auto &[e, rows] : read)
        markUnlinked(context, *e, rows.owners);
    if (walkBackgroundTables)
        walkRows(db, backgroundEntities(context), context.path());
}

std::vector<const EntityDescriptor *> StoreLoader::backgroundEntities(const ModelContext &context)
{
    std::vector<const EntityDescriptor *> entities;
    for (const EntityDescriptor *e : context.schema().entities()) {
        if (readsInBackground(context, *e))
            entities.push_back(e);
    }
    return entities;
}

void StoreLoader::walkRows(SqliteDatabase &db, const std::vector<const EntityDescriptor *> &entities,
                           const QString &path)
{
    try {
        for (const EntityDescriptor *e : entities) {
            // The read's own statement, stepped to its end: every column of every row is decoded, as the read
            // decodes it, so a damaged cell under an intact page header is met here too.
            auto &walk = db.statement(rowQuery(*e).sql, StoreError::Kind::cannotOpen);
            std::optional<qint64> previousKey;
            while (walk.step())
                followKeyOrder(previousKey, walk.integer(0), path);
        }
    } catch (const StoreError &) {
        if (db.lastErrorIsCorruption())
            throw StoreError(StoreError::Kind::damaged, path);
        throw;
    }
}

void StoreLoader::markUnlinked(ModelContext &context, const EntityDescriptor &e,
                               const std::vector<ModelObject *> &owners)
{
    quint64 waiting = 0;
    for (int r = 0; r < e.relations.size(); ++r) {
        const StoreBackgroundRead::Entity *target = context.m_background ? context.m_background->find(
                                                        *context.schema().relation(&e, r).target)
                                                                         : nullptr;
        if (e.relations[r].kind == RelationKind::toMany && target && !target->taken)
            waiting |= quint64(1) << r;
    }
    if (!waiting)
        return;
    for (ModelObject *o : owners)
        o->m_unlinked |= waiting;
}

StoreBackgroundRead::Entity *StoreBackgroundRead::find(const EntityDescriptor &entity) const
{
    for (const std::unique_ptr<Entity> &e : entities) {
        if (e->entity == &entity)
            return e.get();
    }
    return nullptr;
}

bool StoreBackgroundRead::allTaken() const
{
    return std::all_of(entities.cbegin(), entities.cend(), [](const std::unique_ptr<Entity> &e) { return e->taken; });
}

std::shared_ptr<StoreBackgroundRead> StoreLoader::startBackgroundRead(ModelContext &context)
{
    auto read = std::make_shared<StoreBackgroundRead>();
    for (const EntityDescriptor *e : context.schema().entities()) {
        if (readsInBackground(context, *e)) {
            read->entities.push_back(std::make_unique<StoreBackgroundRead::Entity>());
            read->entities.back()->entity = e;
        }
    }
    if (read->entities.empty())
        return nullptr;
    for (const std::unique_ptr<StoreBackgroundRead::Entity> &entity : read->entities) {
        // Each entity by its own connection, so the first one needed is ready as soon as it can be. The entity
        // outlives its thread: the last future of std::async waits for it. Without a thread, the rows are read
        // here, before the opening goes on.
        ModelContext *owner = &context;
        const auto read = [owner, entity = entity.get(), path = context.path()] {
            readInBackground(path, *entity);
            entity->ended.store(true, std::memory_order_release);
            // Before `done`: the context waits for it before it goes, and its pending calls go with it.
            QMetaObject::invokeMethod(owner, &ModelContext::backgroundRowsRead, Qt::QueuedConnection);
        };
        entity->done = ThreadStart::inBackgroundOrHere(read, "rows read in the background");
    }
    return read;
}

// Every row or none: a read that stops part way (a damaged page, no memory) keeps nothing and says why, and the
// opening is refused.
void StoreLoader::readInBackground(const QString &path, StoreBackgroundRead::Entity &entity)
{
    try {
        if (const auto &hook = beforeBackgroundRead())
            hook(*entity.entity);
        SqliteDatabase db(path, SqliteDatabase::Mode::readOnly);
        try {
            readRows(db, *entity.entity, entity.rows, path);
        } catch (const StoreError &) {
            if (db.lastErrorIsCorruption())
                throw StoreError(StoreError::Kind::damaged, path);
            throw;
        }
    } catch (const StoreError &e) {
        entity.failure = e;
    } catch (const std::bad_alloc &) {
        entity.failure = StoreError(StoreError::Kind::cannotOpen,
                                    StoreError::reasonForSqliteCode(SQLITE_NOMEM, {}) + u" (%1)"_s.arg(path));
    } catch (const std::exception &e) {
        qCWarning(lcStore) << "rows read in the background met" << e.what();
        entity.failure = StoreError(StoreError::Kind::cannotOpen,
                                    StoreError::reasonForSqliteCode(SQLITE_ERROR, {}) + u" (%1)"_s.arg(path));
    }
    if (entity.failure) {
        qCWarning(lcStore) << "rows read in the background stopped:" << entity.entity->name
                           << entity.failure->message();
        entity.rows = StoreRows{};
    }
}

void StoreLoader::setBeforeBackgroundReadForTesting(std::function<void(const EntityDescriptor &)> hook)
{
    beforeBackgroundRead() = std::move(hook);
}

bool StoreLoader::readyToTake(const ModelContext &context, const StoreBackgroundRead &read,
                              const StoreBackgroundRead::Entity &entity)
{
    if (entity.taken)
        return true;
    if (!isReady(entity))
        return false;
    const EntityDescriptor &e = *entity.entity;
    for (int r = 0; r < e.relations.size(); ++r) {
        if (!e.relations[r].holdsColumn)
            continue;
        const StoreBackgroundRead::Entity *target = read.find(*context.schema().relation(&e, r).target);
        if (target && target != &entity && !readyToTake(context, read, *target))
            return false;
    }
    return true;
}

const StoreError *StoreBackgroundRead::failure() const
{
    for (const std::unique_ptr<Entity> &e : entities) {
        if (e->taken ? e->failure.has_value() : isReady(*e) && e->failure)
            return &*e->failure;
    }
    return nullptr;
}

void StoreLoader::take(ModelContext &context, StoreBackgroundRead &read, StoreBackgroundRead::Entity &taken)
{
    if (taken.taken)
        return;
    const EntityDescriptor &e = *taken.entity;
    // The rows these refer to come first, so that every reference finds its target.
    for (int r = 0; r < e.relations.size(); ++r) {
        if (!e.relations[r].holdsColumn)
            continue;
        if (StoreBackgroundRead::Entity *target = read.find(*context.schema().relation(&e, r).target))
            take(context, read, *target);
    }
    taken.done.wait();
    if (taken.failure) {
        context.refuseOpening(*taken.failure);
    } else {
        adoptRows(context, e, taken.rows);
        linkRows(context, e, taken.rows.owners, taken.rows.referenceKeys);
    }
    taken.taken = true;
    markUnlinked(context, e, taken.rows.owners);
    // The lists these rows fill are complete.
    for (auto &[entity, live] : context.m_objects) {
        quint64 filled = 0;
        for (int r = 0; r < entity->relations.size(); ++r) {
            if (context.schema().relation(entity, r).target == &e)
                filled |= quint64(1) << r;
        }
        if (!filled)
            continue;
        for (const std::unique_ptr<ModelObject> &o : live.objects)
            o->m_unlinked &= ~filled;
    }
}

void StoreLoader::takeBackgroundRows(ModelContext &context, StoreBackgroundRead &read, const EntityDescriptor *entity)
{
    for (const std::unique_ptr<StoreBackgroundRead::Entity> &e : read.entities) {
        if (!entity || e->entity == entity)
            take(context, read, *e);
    }
}

} // namespace vesko
