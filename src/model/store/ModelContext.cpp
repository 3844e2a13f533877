#include "model/store/ModelContext.h"

#include "model/store/SqliteDatabase.h"
#include "model/store/StoreCodec.h"
#include "model/store/StoreLoader.h"
#include "model/store/StoreWriter.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {
constexpr auto kDefaultAutosaveDelay = std::chrono::milliseconds(1000);
// After a failed automatic save (full disk, folder made read-only), try again this many delays later.
constexpr int kRetryDelayFactor = 30;
const QString kInMemoryPath = u":memory:"_s;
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

std::unique_ptr<ModelContext> ModelContext::open(const QString &path, const Schema &schema)
{
    StoreLoader::checkFileHeader(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(StoreError::Kind::cannotOpen,
                         StoreError::reasonForSqliteCode(14 /* SQLITE_CANTOPEN */, {}) + u" (%1)"_s.arg(path));
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWriteCreate);
    StoreLoader::validate(*db, schema, path);
    std::unique_ptr<ModelContext> context(new ModelContext(schema, std::move(db), path));
    context->m_storeID = StoreLoader::prepare(*context->m_db, schema, false);
    context->loadAll();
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

void ModelContext::loadAll()
{
    try {
        StoreLoader::load(*this);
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

ModelContext::ModelContext(const Schema &schema, std::unique_ptr<SqliteDatabase> db, QString path)
    : m_schema(schema)
    , m_db(std::move(db))
    , m_path(std::move(path))
{
    qRegisterMetaType<vesko::ChangeSet>();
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
            emit saveFailed(m_lastSaveError);
        }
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
    o->m_context = this;
    o->m_primaryKey = m_nextKey[e]++;
    o->m_persisted = false;
    m_objects[e].emplace(o->m_primaryKey, std::move(object));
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
    cascadeDelete(object);
    scheduleNotification();
    scheduleAutosave();
}

void ModelContext::cascadeDelete(ModelObject *o)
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
                    cascadeDelete(m);
                else
                    m->linkOne(inverse, nullptr);
            }
            o->m_relations[size_t(r)].many.clear();
        } else if (ModelObject *target = o->m_relations[size_t(r)].one) {
            if (spec.deleteRule == DeleteRule::cascade && !target->m_deleted)
                cascadeDelete(target);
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
    }
    m_updated.remove(o);
    if (o->m_persisted)
        m_toDelete.push_back(o);
    else
        m_inserted.erase(std::remove(m_inserted.begin(), m_inserted.end(), o), m_inserted.end());

    auto &objects = m_objects[&e];
    auto it = objects.find(o->m_primaryKey);
    if (it != objects.end()) {
        m_graveyard.push_back(std::move(it->second));
        objects.erase(it);
    }
}

void ModelContext::forEachLive(const EntityDescriptor &entity, const std::function<void(ModelObject *)> &visit) const
{
    const auto it = m_objects.find(&entity);
    if (it == m_objects.end())
        return;
    for (const auto &[key, object] : it->second)
        visit(object.get());
}

ModelObject *ModelContext::object(const PersistentIdentifier &id) const
{
    if (id.storeID() != m_storeID)
        return nullptr;
    const EntityDescriptor *e = m_schema.entity(id.entityName());
    if (!e)
        return nullptr;
    const auto it = m_objects.find(e);
    if (it == m_objects.end())
        return nullptr;
    const auto found = it->second.find(id.primaryKey());
    return found == it->second.end() ? nullptr : found->second.get();
}

QVariant ModelContext::loadExternal(const ModelObject *object, int field) const
{
    const FieldDescriptor &spec = object->entity().fields[field];
    auto &st = m_db->statement(
        u"SELECT data FROM %1 WHERE owner = ?"_s.arg(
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
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.empty() || !m_updated.isEmpty() || !m_toDelete.empty();
}

void ModelContext::save()
{
    m_autosaveTimer.stop();
    m_autosaveTimer.setInterval(m_autosaveDelay);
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
            }
        }
    };
    for (ModelObject *o : m_inserted)
        settle(o);
    for (ModelObject *o : std::as_const(m_updated))
        settle(o);
    m_inserted.clear();
    m_updated.clear();
    m_toDelete.clear();
    m_lastSaveError.clear();
    emit didSave();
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
    try {
        save();
    } catch (const StoreError &e) {
        m_lastSaveError = e.message();
        emit saveFailed(m_lastSaveError);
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
    emit didChange(changes);
}

void ModelContext::setBeforeWriteHook(std::function<void()> hook) { m_db->setBeforeWriteHook(std::move(hook)); }

void ModelContext::limitFileSizeForTesting(qint64 pages)
{
    m_db->execute(u"PRAGMA max_page_count = %1"_s.arg(pages), StoreError::Kind::saveFailed);
}

} // namespace vesko
