#include "model/store/ModelContext.h"

#include "model/store/SqliteDatabase.h"
#include "model/store/StoreCheckpointer.h"
#include "model/store/StoreCodec.h"
#include "model/store/StoreLoader.h"
#include "model/store/StoreLock.h"
#include "model/store/StoreLog.h"
#include "model/store/StoreWriter.h"
#include "model/store/ThreadStart.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {
constexpr auto kDefaultAutosaveDelay = std::chrono::milliseconds(1000);
// After a failed automatic save (full disk, folder made read-only), try again this many delays later.
constexpr int kRetryDelayFactor = 30;
const QString kInMemoryPath = u":memory:"_s;
// Room kept under SQLite's size limit for the rest of a record (its header, the owner's key, small columns).
constexpr qint64 kRecordOverhead = 4096;
} // namespace

bool ChangeSet::touches(const QString &entityName) const
{
    for (const auto *list : {&inserted, &updated, &deleted}) {
        for (const PersistentIdentifier &id : *list) {
            if (id.entityName() == entityName)
                return true;
        }
    }
    return false;
}

std::unique_ptr<ModelContext> ModelContext::open(const QString &path, const Schema &schema, OpeningCheck check)
{
    StoreLoader::checkFileHeader(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(StoreError::Kind::cannotOpen,
                         StoreError::reasonForSqliteCode(14 /* SQLITE_CANTOPEN */, {}) + u" (%1)"_s.arg(path));
    // Before anything reads the file: a second process would otherwise take keys and overwrite rows of the first.
    // The lock follows the file itself, so every path to one store (a link, "..") meets the same lock.
    auto lock = std::make_unique<StoreLock>(info.exists() ? info.canonicalFilePath() : path);
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWriteCreate);
    // SQLite opens a file it may not write for reading only, and every save would fail later.
    if (db->isReadOnly())
        throw StoreError(StoreError::Kind::readOnly, path);
    StoreLoader::validate(*db, schema, path);
    std::unique_ptr<ModelContext> context(new ModelContext(schema, std::move(db), path));
    context->m_lock = std::move(lock);
    context->m_checkpointer = std::make_unique<StoreCheckpointer>(*context->m_db, path);
    try {
        context->m_storeID = StoreLoader::prepare(*context->m_db, schema, false);
        context->loadAll(check);
    } catch (const StoreError &) {
        if (context->m_db->lastErrorIsCorruption()) {
            context->m_updated.clear();
            throw StoreError(StoreError::Kind::damaged, path);
        }
        throw;
    }
    return context;
}

std::unique_ptr<ModelContext> ModelContext::openInMemory(const Schema &schema)
{
    auto db = std::make_unique<SqliteDatabase>(kInMemoryPath, SqliteDatabase::Mode::readWriteCreate);
    std::unique_ptr<ModelContext> context(new ModelContext(schema, std::move(db), kInMemoryPath));
    context->m_storeID = StoreLoader::prepare(*context->m_db, schema, true);
    context->loadAll();
    return context;
}

void ModelContext::loadAll(OpeningCheck check)
{
    try {
        m_background = StoreLoader::startBackgroundRead(*this);
        const bool alongside = check == OpeningCheck::alongside && m_background;
        if (alongside) {
            // On a connection of its own, as the rows' reads; nothing is written before its verdict (see save()),
            // which is taken as soon as the walk ends.
            // Without a thread for it, the walk ends before the opening goes on.
            const auto walk = [this, path = m_path, entities = StoreLoader::backgroundEntities(*this)] {
                // Told before the future is ready: the context waits for it before it goes, and its pending calls
                // go with it.
                const auto told = qScopeGuard([this] {
                    m_openingWalkEnded.store(true, std::memory_order_release);
                    QMetaObject::invokeMethod(
                        this, [this] { collectVerdicts(false); }, Qt::QueuedConnection);
                });
                SqliteDatabase db(path, SqliteDatabase::Mode::readOnly);
                StoreLoader::walkRows(db, entities, path);
            };
            m_openingCheck = ThreadStart::inBackgroundOrHere(walk, "the opening's walk").share();
        }
        StoreLoader::load(*this, !alongside);
    } catch (...) {
        // A file that cannot be read to the end is not written to, not even the defaults read so far.
        m_updated.clear();
        throw;
    }
    // Records that lacked a value read their store default; writing the defaults back soon keeps generated ones
    // (a project's cloudID) the same across launches.
    if (hasChanges())
        scheduleAutosave();
}

void ModelContext::confirmOpening()
{
    collectVerdicts(true);
    if (m_refusal)
        throw *m_refusal;
}

void ModelContext::collectVerdicts(bool waitForWalk)
{
    if (m_openingCheck.valid() && (waitForWalk || m_openingWalkEnded.load(std::memory_order_acquire))) {
        // Once the walk said it ended, its future is ready a moment later: that wait is the walk's last step.
        try {
            m_openingCheck.get();
        } catch (const StoreError &e) {
            refuseOpening(e);
        } catch (const std::exception &e) {
            qCWarning(lcStore) << "the opening's walk met" << e.what();
            refuseOpening(
                StoreError(StoreError::Kind::cannotOpen,
                           StoreError::reasonForSqliteCode(1 /* SQLITE_ERROR */, {}) + u" (%1)"_s.arg(m_path)));
        }
        m_openingCheck = {};
    }
    if (m_background) {
        if (const StoreError *failure = m_background->failure())
            refuseOpening(*failure);
    }
}

void ModelContext::refuseOpening(const StoreError &error)
{
    if (m_refusal)
        return;
    qCWarning(lcStore) << "the opening is refused:" << error.message();
    m_refusal = error;
    // Refused as at the opening: what was read from the file is not written back, now or later.
    m_updated.clear();
    m_autosaveTimer.stop();
    // Told at the next turn of the event loop: the failure may have been met inside a getter, inside a handler.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT openingRefused(m_refusal->message()); }, Qt::QueuedConnection);
}

bool ModelContext::isInMemory() const
{
    return m_path == kInMemoryPath;
}

void ModelContext::takeBackgroundRows(const EntityDescriptor *entity, bool firstUse)
{
    std::vector<const EntityDescriptor *> waiting;
    for (const std::unique_ptr<StoreBackgroundRead::Entity> &read : m_background->entities) {
        if (!read->taken)
            waiting.push_back(read->entity);
    }
    StoreLoader::takeBackgroundRows(*this, *m_background, entity);
    const auto takenForUse = [&](const EntityDescriptor *e) {
        return firstUse && std::find(waiting.cbegin(), waiting.cend(), e) != waiting.cend() && rowsLoaded(e);
    };
    if (m_background->allTaken()) {
        m_background.reset();
        if (hasChanges())
            scheduleAutosave();
    }
    // What waited for these rows runs now; it may take in more.
    std::vector<std::function<void()>> ready;
    for (auto it = m_whenRowsLoaded.begin(); it != m_whenRowsLoaded.end();) {
        if (it->onFirstUse ? !m_background || takenForUse(it->entity) : rowsLoaded(it->entity)) {
            ready.push_back(std::move(it->action));
            it = m_whenRowsLoaded.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::function<void()> &action : ready)
        action();
}

bool ModelContext::rowsLoaded(const EntityDescriptor *entity) const
{
    if (!m_background)
        return true;
    if (!entity)
        return false;
    const StoreBackgroundRead::Entity *read = m_background->find(*entity);
    return !read || read->taken;
}

bool ModelContext::awaited(const EntityDescriptor &entity) const
{
    // What runs before a first use waits for every row when the rows come in by themselves.
    return std::any_of(m_whenRowsLoaded.cbegin(), m_whenRowsLoaded.cend(), [&entity](const RowsWaiter &waiter) {
        return !waiter.entity || waiter.onFirstUse || waiter.entity == &entity;
    });
}

void ModelContext::backgroundRowsRead()
{
    collectVerdicts(false);
    if (!m_background)
        return;
    // Any read that ended may complete what an action waits for (the rows it refers to came in last).
    std::vector<const EntityDescriptor *> takeable;
    for (const std::unique_ptr<StoreBackgroundRead::Entity> &read : m_background->entities) {
        if (!read->taken && awaited(*read->entity) && StoreLoader::readyToTake(*this, *m_background, *read))
            takeable.push_back(read->entity);
    }
    for (const EntityDescriptor *e : takeable) {
        if (!rowsLoaded(e))
            takeBackgroundRows(e, false);
    }
}

void ModelContext::whenRowsLoaded(const EntityDescriptor &entity, std::function<void()> action)
{
    addWaiter({&entity, false, std::move(action)});
}

void ModelContext::whenAllRowsLoaded(std::function<void()> action)
{
    addWaiter({nullptr, false, std::move(action)});
}

void ModelContext::beforeFirstUse(const EntityDescriptor &entity, std::function<void()> action)
{
    addWaiter({&entity, true, std::move(action)});
}

void ModelContext::addWaiter(RowsWaiter waiter)
{
    if (!waiter.action)
        return;
    if (waiter.onFirstUse ? !m_background : rowsLoaded(waiter.entity)) {
        waiter.action();
        return;
    }
    m_whenRowsLoaded.push_back(std::move(waiter));
    // Rows read already are taken in at the next turn of the loop, as if they had just arrived.
    QMetaObject::invokeMethod(this, &ModelContext::backgroundRowsRead, Qt::QueuedConnection);
}

ModelContext::ModelContext(const Schema &schema, std::unique_ptr<SqliteDatabase> db, QString path)
    : m_schema(schema)
    , m_db(std::move(db))
    , m_path(std::move(path))
{
    qRegisterMetaType<vesko::ChangeSet>();
    m_maxValueSize = std::max<qint64>(0, m_db->valueLimit() - kRecordOverhead);
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(m_autosaveDelay = kDefaultAutosaveDelay);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &ModelContext::autosave);
}

ModelContext::~ModelContext()
{
    if (hasChanges()) {
        try {
            save();
        } catch (const StoreError &e) {
            m_lastSaveError = e.message();
            Q_EMIT saveFailed(m_lastSaveError);
        }
    }
    // Rows still being read (nothing was saved, or the file failed to open) are waited for before the objects go,
    // and so is the opening's walk.
    if (m_openingCheck.valid())
        m_openingCheck.wait();
    if (m_background) {
        for (const std::unique_ptr<StoreBackgroundRead::Entity> &entity : m_background->entities)
            entity->done.wait();
    }
}

void ModelContext::adopt(std::unique_ptr<ModelObject> object)
{
    if (!object)
        return;
    if (object->m_context)
        throw std::logic_error("a model object can be inserted only once");
    ModelObject *o = object.get();
    const EntityDescriptor *e = &o->entity();
    if (!m_schema.entities().contains(e))
        throw std::logic_error("the model class is not part of this store's schema");
    // The next key comes after the keys still being read.
    settleBackgroundRows(*e);
    for (int f = 0; f < e->fields.size(); ++f)
        checkValueSize(o, f, o->m_values[size_t(f)]);
    o->m_context = this;
    o->m_primaryKey = m_nextKey[e]++;
    o->m_persisted = false;
    liveObjectsFor(*e).add(o->m_primaryKey, std::move(object));
    m_inserted.push_back(o);
    const PersistentIdentifier id = o->persistentModelID();
    m_pending.inserted.append(id);
    m_pendingInserted.insert(id);
    scheduleNotification();
    scheduleAutosave();
}

void ModelContext::deleteObject(ModelObject *object)
{
    if (!object || object->m_deleted || object->m_context != this)
        return;
    // The cascade walks every list of the object.
    settleBackgroundRead();
    std::vector<ModelObject *> deleted;
    cascadeDelete(object, deleted);
    takeDeleted(deleted);
    scheduleNotification();
    scheduleAutosave();
}

void ModelContext::cascadeDelete(ModelObject *o, std::vector<ModelObject *> &deleted)
{
    o->m_deleted = true;
    const EntityDescriptor &e = o->entity();
    for (int r = 0; r < e.relations.size(); ++r) {
        const RelationDescriptor &spec = e.relations[r];
        const int inverse = m_schema.relation(&e, r).inverse;
        if (spec.kind == RelationKind::toMany) {
            const QList<ModelObject *> members = o->m_relations[size_t(r)].many;
            for (ModelObject *m : members) {
                if (spec.deleteRule == DeleteRule::cascade && !m->m_deleted)
                    cascadeDelete(m, deleted);
                else
                    m->linkOne(inverse, nullptr);
            }
            o->m_relations[size_t(r)].many.clear();
        } else if (ModelObject *target = o->m_relations[size_t(r)].one) {
            if (spec.deleteRule == DeleteRule::cascade && !target->m_deleted)
                cascadeDelete(target, deleted);
            else
                o->linkOne(r, nullptr);
            o->m_relations[size_t(r)].one = nullptr;
        }
    }

    const PersistentIdentifier id = o->persistentModelID();
    if (m_pendingInserted.remove(id)) {
        m_pending.inserted.removeOne(id);
    } else {
        m_pending.updated.removeOne(id);
        m_pending.changedFields.remove(id);
        m_pending.deleted.append(id);
        m_pending.deletedObjects.insert(id, o);
    }
    m_updated.remove(o);
    if (o->m_persisted)
        m_toDelete.push_back(o);
    else
        m_inserted.erase(std::remove(m_inserted.begin(), m_inserted.end(), o), m_inserted.end());

    deleted.push_back(o);
}

void ModelContext::takeDeleted(const std::vector<ModelObject *> &deleted)
{
    std::unordered_map<const EntityDescriptor *, std::vector<ModelObject *>> byEntity;
    for (ModelObject *o : deleted)
        byEntity[&o->entity()].push_back(o);
    for (auto &[entity, doomed] : byEntity) {
        LiveObjects &live = m_objects[entity];
        if (doomed.size() <= 8) { // a few: each found by key
            for (ModelObject *o : doomed) {
                if (std::unique_ptr<ModelObject> dead = live.take(o->m_primaryKey))
                    m_graveyard.push_back(std::move(dead));
            }
            continue;
        }
        for (std::unique_ptr<ModelObject> &dead : live.takeAll(doomed))
            m_graveyard.push_back(std::move(dead));
    }
}

ModelObject *ModelContext::LiveObjects::find(qint64 key) const
{
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return it != keys.end() && *it == key ? objects[size_t(it - keys.begin())].get() : nullptr;
}

namespace {

// The text an index files a value under: what ModelObject::textValue reads for it.
const QString &indexedText(const QVariant &value)
{
    static const QString empty;
    return value.metaType() == QMetaType::fromType<QString>() ? *static_cast<const QString *>(value.constData())
                                                              : empty;
}

} // namespace

void ModelContext::LiveObjects::add(qint64 key, std::unique_ptr<ModelObject> object)
{
    for (auto &[field, index] : textIndexes)
        fileInBucket(index[indexedText(object->m_values[size_t(field)])], object.get());
    if (keys.empty() || keys.back() < key) { // the usual case: a new key is above every other
        keys.push_back(key);
        objects.push_back(std::move(object));
        return;
    }
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    const auto at = it - keys.begin();
    keys.insert(it, key);
    objects.insert(objects.begin() + at, std::move(object));
}

std::unique_ptr<ModelObject> ModelContext::LiveObjects::take(qint64 key)
{
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    if (it == keys.end() || *it != key)
        return nullptr;
    const auto at = objects.begin() + (it - keys.begin());
    std::unique_ptr<ModelObject> taken = std::move(*at);
    for (auto &[field, index] : textIndexes)
        removeFromIndex(index, indexedText(taken->m_values[size_t(field)]), taken.get());
    objects.erase(at);
    keys.erase(it);
    return taken;
}

std::vector<std::unique_ptr<ModelObject>> ModelContext::LiveObjects::takeAll(const std::vector<ModelObject *> &doomed)
{
    const std::unordered_set<const ModelObject *> leaving(doomed.begin(), doomed.end());
    std::vector<std::unique_ptr<ModelObject>> taken;
    taken.reserve(doomed.size());
    size_t kept = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (leaving.contains(objects[i].get())) {
            taken.push_back(std::move(objects[i]));
            continue;
        }
        if (kept != i) {
            objects[kept] = std::move(objects[i]);
            keys[kept] = keys[i];
        }
        ++kept;
    }
    objects.resize(kept);
    keys.resize(kept);
    for (auto &[field, index] : textIndexes) {
        for (auto bucket = index.begin(); bucket != index.end();) {
            std::erase_if(*bucket, [&](const ModelObject *o) { return leaving.contains(o); });
            bucket = bucket->empty() ? index.erase(bucket) : std::next(bucket);
        }
    }
    return taken;
}

void ModelContext::LiveObjects::fileInBucket(std::vector<ModelObject *> &bucket, ModelObject *object)
{
    const qint64 key = object->m_primaryKey;
    if (bucket.empty() || bucket.back()->m_primaryKey < key) {
        bucket.push_back(object);
        return;
    }
    bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), key,
                                   [](const ModelObject *o, qint64 k) { return o->m_primaryKey < k; }),
                  object);
}

void ModelContext::LiveObjects::removeFromIndex(TextIndex &index, const QString &text, ModelObject *object)
{
    const auto found = index.find(text);
    if (found == index.end())
        return;
    std::vector<ModelObject *> &bucket = *found;
    const auto it = std::lower_bound(bucket.begin(), bucket.end(), object->m_primaryKey,
                                     [](const ModelObject *o, qint64 k) { return o->m_primaryKey < k; });
    if (it != bucket.end() && *it == object)
        bucket.erase(it);
    if (bucket.empty())
        index.erase(found);
}

const std::vector<ModelObject *> &ModelContext::LiveObjects::matching(int field, const QString &value) const
{
    auto made = textIndexes.find(field);
    if (made == textIndexes.end()) {
        if (!objects.empty() && objects.front()->entity().fields[field].external)
            throw std::logic_error("external fields are not indexed");
        TextIndex index;
        for (const std::unique_ptr<ModelObject> &o : objects)
            index[indexedText(o->m_values[size_t(field)])].push_back(o.get());
        made = textIndexes.emplace(field, std::move(index)).first;
    }
    static const std::vector<ModelObject *> none;
    const auto bucket = made->second.constFind(value);
    return bucket == made->second.cend() ? none : *bucket;
}

void ModelContext::LiveObjects::moveInIndex(ModelObject *object, int field, const QVariant &before,
                                            const QVariant &after)
{
    const auto index = textIndexes.find(field);
    if (index == textIndexes.end())
        return;
    const QString &from = indexedText(before);
    const QString &to = indexedText(after);
    if (from == to)
        return;
    removeFromIndex(index->second, from, object);
    fileInBucket(index->second[to], object);
}

void ModelContext::noteValueChanging(ModelObject *object, int field, const QVariant &before, const QVariant &after)
{
    if (object->m_deleted)
        return;
    const auto live = m_objects.find(&object->entity());
    if (live != m_objects.end() && !live->second.textIndexes.empty())
        live->second.moveInIndex(object, field, before, after);
}

ModelContext::LiveObjects &ModelContext::liveObjectsFor(const EntityDescriptor &entity)
{
    settleBackgroundRows(entity);
    return m_objects[&entity];
}

const ModelContext::LiveObjects *ModelContext::liveObjects(const EntityDescriptor &entity) const
{
    settleBackgroundRows(entity);
    const auto it = m_objects.find(&entity);
    return it == m_objects.end() ? nullptr : &it->second;
}

ModelObject *ModelContext::object(const PersistentIdentifier &id) const
{
    if (id.storeID() != m_storeID)
        return nullptr;
    const EntityDescriptor *e = m_schema.entity(id.entityName());
    if (!e)
        return nullptr;
    const LiveObjects *live = liveObjects(*e);
    return live ? live->find(id.primaryKey()) : nullptr;
}

std::optional<QVariant> ModelContext::loadExternal(const ModelObject *object, int field) const
{
    const FieldDescriptor &spec = object->entity().fields[field];
    try {
        auto &st = m_db->statement(u"SELECT data FROM %1 WHERE owner = ?"_s.arg(
                                       StoreCodec::quoted(StoreCodec::externalTable(object->entity().name, spec.name))),
                                   StoreError::Kind::cannotOpen);
        st.bind(1, object->m_primaryKey);
        QVariant value;
        if (st.step())
            value = st.blob(0);
        else if (spec.type == FieldType::bytes)
            value = QByteArray("");
        st.reset();
        return value;
    } catch (const StoreError &e) {
        qCWarning(lcStore) << "cannot read" << object->entity().name << object->m_primaryKey << spec.name;
        reportUnreadable(e.detail());
    } catch (const std::bad_alloc &) {
        qCWarning(lcStore) << "no memory to read" << object->entity().name << object->m_primaryKey << spec.name;
        reportUnreadable(StoreError::reasonForSqliteCode(7 /* SQLITE_NOMEM */, {}));
    }
    return std::nullopt;
}

void ModelContext::reportUnreadable(const QString &reason) const
{
    if (!m_lastReadError.isEmpty())
        return;
    m_lastReadError = u"Des données enregistrées (un média ou une image) ne peuvent pas être lues : %1. "
                      u"Elles apparaissent vides ; les enregistrements suivants les laissent telles quelles dans le "
                      u"fichier."_s.arg(reason);
    // Told at the next turn of the event loop: the read happened inside a getter, perhaps inside a handler.
    auto *self = const_cast<ModelContext *>(this);
    QMetaObject::invokeMethod(
        self, [self] { Q_EMIT self->readFailed(self->m_lastReadError); }, Qt::QueuedConnection);
}

void ModelContext::checkValueSize(const ModelObject *object, int field, const QVariant &value) const
{
    const qint64 size = StoreCodec::boundSize(object->entity().fields[field].type, value);
    if (size <= m_maxValueSize)
        return;
    qCWarning(lcStore) << "refused" << size << "bytes for" << object->entity().name
                       << object->entity().fields[field].name << "limit" << m_maxValueSize;
    throw StoreError(StoreError::Kind::tooLarge,
                     u"%1 ; au plus %2"_s.arg(StoreError::sizeText(size), StoreError::sizeText(m_maxValueSize)));
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.empty() || !m_updated.isEmpty() || !m_toDelete.empty();
}

void ModelContext::save()
{
    m_autosaveTimer.stop();
    m_autosaveTimer.setInterval(m_autosaveDelay);
    confirmOpening();
    // Nothing is written while the other connection reads: what it reads is what the file held at the opening.
    settleBackgroundRead();
    if (m_refusal) // a read that failed, taken in just now
        throw *m_refusal;
    if (!hasChanges())
        return;
    try {
        StoreWriter::write(*this);
    } catch (...) {
        // The changes stay pending; the automatic save keeps trying, less often, until the cause goes away.
        if (m_autosaveEnabled)
            m_autosaveTimer.start(m_autosaveDelay * kRetryDelayFactor);
        throw;
    }
    markSaved();
}

void ModelContext::markSaved()
{
    auto settle = [](ModelObject *o) {
        o->m_persisted = true;
        o->m_dirty = 0;
        // Saved bytes are read back from the file when needed rather than kept in memory.
        const EntityDescriptor &e = o->entity();
        for (int f = 0; f < e.fields.size(); ++f) {
            if (e.fields[f].external) {
                o->m_values[size_t(f)] = QVariant();
                o->m_unloaded |= quint64(1) << f;
                o->m_damaged &= ~(quint64(1) << f);
            }
        }
    };
    for (ModelObject *o : m_inserted)
        settle(o);
    for (ModelObject *o : std::as_const(m_updated))
        settle(o);
    // The rows of saved deletions are gone: bytes never read can no longer load, and say so rather than read as
    // if they were empty. Bytes already read stay readable.
    for (ModelObject *o : m_toDelete) {
        const EntityDescriptor &e = o->entity();
        for (int f = 0; f < e.fields.size(); ++f) {
            const quint64 bit = quint64(1) << f;
            if (e.fields[f].external && (o->m_unloaded & bit)) {
                o->m_unloaded &= ~bit;
                o->m_values[size_t(f)] = EntityDescriptor::emptyValue(e.fields[f].type);
                o->m_gone |= bit;
            }
        }
    }
    m_inserted.clear();
    m_updated.clear();
    m_toDelete.clear();
    m_lastSaveError.clear();
    Q_EMIT didSave();
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    m_autosaveEnabled = enabled;
    if (!enabled)
        m_autosaveTimer.stop();
    else if (hasChanges())
        scheduleAutosave();
}

void ModelContext::setAutosaveDelay(std::chrono::milliseconds delay)
{
    m_autosaveDelay = delay;
    m_autosaveTimer.setInterval(delay);
}

void ModelContext::scheduleAutosave()
{
    if (m_autosaveEnabled && !m_autosaveTimer.isActive())
        m_autosaveTimer.start();
}

void ModelContext::autosave()
{
    if (m_background) {
        // Saving now would wait for the rows still being read: the save comes once they are in instead.
        if (!std::exchange(m_autosaveAwaitsRows, true)) {
            whenAllRowsLoaded([this] {
                m_autosaveAwaitsRows = false;
                scheduleAutosave();
            });
        }
        return;
    }
    try {
        save();
    } catch (const StoreError &e) {
        m_lastSaveError = e.message();
        Q_EMIT saveFailed(m_lastSaveError);
    }
}

void ModelContext::noteUpdated(ModelObject *object, const QString &name)
{
    if (object->m_deleted)
        return;
    if (object->m_persisted)
        m_updated.insert(object);
    const PersistentIdentifier id = object->persistentModelID();
    if (!m_pendingInserted.contains(id)) {
        if (!m_pending.changedFields.contains(id))
            m_pending.updated.append(id);
        m_pending.changedFields[id].insert(name);
    }
    scheduleNotification();
    scheduleAutosave();
}

void ModelContext::scheduleNotification()
{
    if (m_notificationScheduled)
        return;
    m_notificationScheduled = true;
    QMetaObject::invokeMethod(this, &ModelContext::processPendingChanges, Qt::QueuedConnection);
}

void ModelContext::processPendingChanges()
{
    m_notificationScheduled = false;
    if (m_pending.isEmpty())
        return;
    const ChangeSet changes = std::exchange(m_pending, ChangeSet{});
    m_pendingInserted.clear();
    Q_EMIT didChange(changes);
}

void ModelContext::setBeforeWriteHook(std::function<void()> hook)
{
    m_db->setBeforeWriteHook(std::move(hook));
}

void ModelContext::limitFileSizeForTesting(qint64 pages)
{
    m_db->execute(u"PRAGMA max_page_count = %1"_s.arg(pages), StoreError::Kind::saveFailed);
}

void ModelContext::limitValueSizeForTesting(qint64 bytes)
{
    m_db->setValueLimit(bytes);
    m_maxValueSize = std::max<qint64>(0, m_db->valueLimit() - kRecordOverhead);
}

void ModelContext::setCheckpointHookForTesting(std::function<void()> hook)
{
    if (m_checkpointer)
        m_checkpointer->setHookForTesting(std::move(hook));
}

void ModelContext::checkpointInsideSavesForTesting()
{
    if (!m_checkpointer)
        return;
    m_checkpointer.reset();
    m_db->execute(u"PRAGMA wal_autocheckpoint = %1"_s.arg(StoreCheckpointer::kThreshold));
}

} // namespace vesko
