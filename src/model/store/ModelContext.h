#pragma once
// The store: owns every model object of one SQLite database file and hands out non-owning pointers.
//
// - Opening loads every record except external bytes, which load when read. The rows of entities marked
//   readInBackground (every post's variants) are read by a thread of their own while the rest loads and the first
//   window builds; the first use of them (a fetch, a lookup, an insert, a post's list of them, a deletion, a save)
//   waits for that reading and takes them in, and whenRowsLoaded() waits without blocking. Those rows come in whole
//   or not at all: a read that fails part way refuses the opening (see confirmOpening()). A file that is no VeskoDesk
//   database, a damaged one, a read-only one, or one written by a newer schema, is refused with StoreError and
//   left untouched. One store file is open in one context of one process at a time (StoreError::alreadyOpen);
//   the lock goes with the context or the process.
// - External bytes that cannot be read (a damaged page) read as empty: the object's bytesState() says so, and
//   readFailed() tells once. Bytes not yet read when an object's deletion is saved read as empty too, with the
//   state ModelObject::BytesState::deleted.
// - Setters record changes; observers get didChange() once per batch (at the next turn of the event loop).
// - save() writes all changes in one transaction; on failure it throws StoreError, the file stays as it was and
//   the changes stay pending. Changes are also saved automatically shortly after they happen. A save never
//   checkpoints: the write-ahead log goes back into the file on a thread of the context's (StoreCheckpointer).
// - Deleting applies the relationships' delete rules; deleted objects stay readable (isDeleted()) until the
//   context goes away, and writes to them are ignored.
// - Main thread only: the context, its objects and its database are used from the thread that created them (the
//   application's main thread). Work on other threads receives values copied out of the objects, never the objects.
#include "model/store/ChangeSet.h"
#include "model/store/ModelObject.h"
#include "model/store/Schema.h"
#include "model/store/StoreError.h"

#include <QObject>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace vesko {

class SqliteDatabase;
class StoreCheckpointer;
class StoreLock;
struct StoreBackgroundRead;

class ModelContext : public QObject {
    Q_OBJECT
public:
    // When the tables read in the background are checked for damage (each walked to its last row).
    enum class OpeningCheck {
        beforeReturning, // open() refuses a damaged file itself
        alongside,       // on a thread of its own while the caller goes on; see confirmOpening()
    };
    // Opens or creates the database file. Throws StoreError (alreadyOpen when another process or context holds it).
    static std::unique_ptr<ModelContext> open(const QString &path, const Schema &schema,
                                              OpeningCheck check = OpeningCheck::beforeReturning);
    // The verdict of an opening checked alongside, waited for: throws StoreError (damaged, as open() would have)
    // when the file cannot be read to the end, and then nothing is ever written to it, not even the defaults read.
    // Every save asks first. Returns at once for any other store, or once the file passed.
    // A read in the background that fails later (the opening passed, or was not asked about) refuses the opening
    // all the same, when it is known: refusal() holds the error from then on, confirmOpening() and every save throw
    // it, and openingRefused() tells it at the next turn of the event loop. Nothing may act on such a store's rows,
    // which are not all there: the owner stops what would (publishing, the cloud mirror) and tells the user.
    void confirmOpening();
    // The error that refused the opening after it returned; empty while none did.
    const std::optional<StoreError> &refusal() const { return m_refusal; }
    // A private store that lives in memory only (tests, previews).
    static std::unique_ptr<ModelContext> openInMemory(const Schema &schema);
    // Saves what is pending; a failure is reported through saveFailed and otherwise ignored.
    ~ModelContext() override;

    const Schema &schema() const { return m_schema; }
    const QString &path() const { return m_path; }
    const QUuid &storeID() const { return m_storeID; }

    // Takes ownership of a new object and returns it. Its identifier is valid from now on. Throws
    // StoreError::tooLarge (and destroys the object) when one of its values is above maxValueSize().
    template <typename T>
    T *insert(std::unique_ptr<T> object)
    {
        T *raw = object.get();
        adopt(std::move(object));
        return raw;
    }
    // Deletes the object and, by the cascade rules, its dependants. Deleting twice is harmless.
    void deleteObject(ModelObject *object);

    // Live objects of T in insertion order, filtered and sorted.
    template <typename T>
    QList<T *> fetch(const std::function<bool(const T &)> &predicate = {},
                     const std::function<bool(const T &, const T &)> &lessThan = {}) const
    {
        QList<T *> out;
        if (const LiveObjects *live = liveObjects(T::entityDescriptor())) {
            if (!predicate)
                out.reserve(qsizetype(live->objects.size()));
            for (const std::unique_ptr<ModelObject> &o : live->objects) {
                T *typed = static_cast<T *>(o.get());
                if (!predicate || predicate(*typed))
                    out.append(typed);
            }
        }
        if (lessThan)
            std::stable_sort(out.begin(), out.end(), [&](const T *a, const T *b) { return lessThan(*a, *b); });
        return out;
    }
    // Live objects of T whose text field `field` reads `value`, in insertion order, then filtered and sorted as by
    // fetch(). The first call for a field indexes it; the index then follows every insertion, deletion and change
    // of that field, so a repeated fetch reads the matching objects only (the scheduler asks for the scheduled
    // posts among thousands every pass). For plain text fields, not external ones. The predicate may be any
    // callable, or an empty std::function for none; a lambda is compiled into the walk rather than called through.
    template <typename T, typename Predicate = std::nullptr_t>
    QList<T *> fetchMatching(int field, const QString &value, const Predicate &predicate = nullptr,
                             const std::function<bool(const T &, const T &)> &lessThan = {}) const
    {
        QList<T *> out;
        if (const LiveObjects *live = liveObjects(T::entityDescriptor())) {
            const std::vector<ModelObject *> &matches = live->matching(field, value);
            // Room for all only when all are taken: a filtered fetch that finds nothing stays without an allocation.
            if constexpr (std::is_null_pointer_v<Predicate>)
                out.reserve(qsizetype(matches.size()));
            for (ModelObject *o : matches) {
                T *typed = static_cast<T *>(o);
                if (accepts(predicate, *typed))
                    out.append(typed);
            }
        }
        if (lessThan)
            std::stable_sort(out.begin(), out.end(), [&](const T *a, const T *b) { return lessThan(*a, *b); });
        return out;
    }
    template <typename T>
    qsizetype fetchCount(const std::function<bool(const T &)> &predicate = {}) const
    {
        const LiveObjects *live = liveObjects(T::entityDescriptor());
        if (!live)
            return 0;
        if (!predicate)
            return qsizetype(live->objects.size());
        qsizetype n = 0;
        for (const std::unique_ptr<ModelObject> &o : live->objects) {
            if (predicate(*static_cast<const T *>(o.get())))
                ++n;
        }
        return n;
    }
    // The live object with this identifier, or null (deleted, unknown or from another store).
    ModelObject *object(const PersistentIdentifier &id) const;
    template <typename T>
    T *model(const PersistentIdentifier &id) const
    {
        ModelObject *o = object(id);
        return o && &o->entity() == &T::entityDescriptor() ? static_cast<T *>(o) : nullptr;
    }

    // Runs `action` once the rows of `entity` are loaded: at once when they are not read in the background or are
    // already in, else right after they are taken in: at the turn of the event loop after their reading ends, or at
    // an earlier first use, before that use goes on. Actions run in the order given.
    // Rows are taken in on the main thread in one step per entity; a waiting action never makes the main thread
    // wait for a reading thread.
    void whenRowsLoaded(const EntityDescriptor &entity, std::function<void()> action);
    // The same for every entity read in the background.
    void whenAllRowsLoaded(std::function<void()> action);
    // Runs `action` once, before anything else reads the rows of `entity`, never making the main thread wait for
    // a reading thread itself: right after a first use takes them in, before that use goes on; when they are taken
    // in for an action that waits for them instead, once every row read in the background is in. At once when all
    // are in. For clean-ups of the last run that need more rows than those of `entity` (a deletion that cascades).
    void beforeFirstUse(const EntityDescriptor &entity, std::function<void()> action);
    bool allRowsLoaded() const { return !m_background; }
    // Waits for the rows still being read in the background and takes them in, as their first use would.
    void loadAllRows() { settleBackgroundRead(); }

    bool hasChanges() const;
    // Writes every pending change in one transaction. Throws StoreError; nothing is lost on failure, and the
    // automatic save (when enabled) tries the pending changes again later.
    void save();
    void setAutosaveEnabled(bool enabled);
    void setAutosaveDelay(std::chrono::milliseconds delay);
    // The message of the last failed automatic save, empty after a successful save. After a failed save the
    // automatic save tries again thirty delays later, until it succeeds; then the usual delay applies again.
    const QString &lastSaveError() const { return m_lastSaveError; }
    // The message of the first external bytes that could not be read, empty while all could be.
    const QString &lastReadError() const { return m_lastReadError; }
    // The largest text or bytes value (in bytes as bound: two per character of a text) the store keeps. Setting a
    // larger one throws StoreError::tooLarge and leaves the object as it was.
    qint64 maxValueSize() const { return m_maxValueSize; }
    // Emits the pending didChange now instead of at the next turn of the event loop.
    void processPendingChanges();

    // Called before each write of a save; a hook that throws makes the save fail there.
    void setBeforeWriteHook(std::function<void()> hook);
    // Caps the database file at this many pages, so a save can meet a full disk in tests.
    void limitFileSizeForTesting(qint64 pages);
    // Lowers SQLite's largest value to this many bytes, so tests meet the size limit without gigabytes.
    void limitValueSizeForTesting(qint64 bytes);
    // Called on the thread that checkpoints the file, right before each checkpoint; never for a store in memory.
    void setCheckpointHookForTesting(std::function<void()> hook);
    // Gives the checkpoints back to SQLite, which runs them inside the save that takes the log past its threshold:
    // the former behaviour, which benchmarks measure beside the present one.
    void checkpointInsideSavesForTesting();

Q_SIGNALS:
    void didChange(const vesko::ChangeSet &changes);
    void didSave();
    void saveFailed(const QString &message);
    // Stored bytes could not be read (a damaged page); emitted once per context, at the next turn of the loop.
    void readFailed(const QString &message);
    // The opening was refused after open() returned (see confirmOpening()); emitted once, at the next turn of the
    // loop, with the error's message.
    void openingRefused(const QString &message);

private:
    friend class ModelObject;
    friend class StoreLoader;
    friend class StoreWriter;

    ModelContext(const Schema &schema, std::unique_ptr<SqliteDatabase> db, QString path);

    void loadAll(OpeningCheck check = OpeningCheck::beforeReturning);
    bool isInMemory() const;
    // Takes in the rows read in the background, once they are read: all of them, or those of one entity (and of
    // the entities they refer to); nothing when there are none left to take.
    void settleBackgroundRead() const
    {
        if (m_background) [[unlikely]]
            const_cast<ModelContext *>(this)->takeBackgroundRows(nullptr);
    }
    void settleBackgroundRows(const EntityDescriptor &entity) const
    {
        if (m_background && entity.readInBackground) [[unlikely]]
            const_cast<ModelContext *>(this)->takeBackgroundRows(&entity);
    }
    // `firstUse`: taken in for a use of the rows (which waits for them), not on their arrival.
    void takeBackgroundRows(const EntityDescriptor *entity, bool firstUse = true);
    // A reading thread is done: a failure refuses the opening; the rows read are taken in now where an action
    // waits for them and taking them would not wait for another thread.
    void backgroundRowsRead();
    // The rows of `entity` (of every entity read in the background when null) are in.
    bool rowsLoaded(const EntityDescriptor *entity) const;
    bool awaited(const EntityDescriptor &entity) const;
    // What waits for rows read in the background: those of `entity`, or all of them when null; `onFirstUse`, as
    // beforeFirstUse() says.
    struct RowsWaiter {
        const EntityDescriptor *entity = nullptr;
        bool onFirstUse = false;
        std::function<void()> action;
    };
    void addWaiter(RowsWaiter waiter);
    // Takes the verdicts known so far (the opening's walk, waited for when `waitForWalk`; the reads that ended) and
    // refuses the opening on a failure.
    void collectVerdicts(bool waitForWalk);
    void refuseOpening(const StoreError &error);
    void adopt(std::unique_ptr<ModelObject> object);
    // One entity's live objects in ascending key order, which is insertion order: keys only grow. A plain array
    // with its keys beside it, so a fetch walks contiguous memory and a lookup is a binary search.
    struct LiveObjects {
        std::vector<qint64> keys;
        std::vector<std::unique_ptr<ModelObject>> objects;
        // Per indexed text field: the objects holding each value, in key order. Made by the first matching() of the
        // field, then kept in step by add(), take() and moveInIndex().
        using TextIndex = QHash<QString, std::vector<ModelObject *>>;
        mutable std::unordered_map<int, TextIndex> textIndexes;

        ModelObject *find(qint64 key) const;
        void add(qint64 key, std::unique_ptr<ModelObject> object);
        // Removes the object with this key and hands it over; null when there is none.
        std::unique_ptr<ModelObject> take(qint64 key);
        // Removes these objects (all live here) in one pass over the objects and the indexes, and hands them over:
        // a cascade deleting thousands of objects costs one pass rather than one pass each.
        std::vector<std::unique_ptr<ModelObject>> takeAll(const std::vector<ModelObject *> &doomed);
        const std::vector<ModelObject *> &matching(int field, const QString &value) const;
        // Called while the object still holds `before` and is about to hold `after` in this field.
        void moveInIndex(ModelObject *object, int field, const QVariant &before, const QVariant &after);
        static void fileInBucket(std::vector<ModelObject *> &bucket, ModelObject *object);
        static void removeFromIndex(TextIndex &index, const QString &text, ModelObject *object);
    };
    const LiveObjects *liveObjects(const EntityDescriptor &entity) const;
    template <typename Predicate, typename T>
    static bool accepts(const Predicate &predicate, const T &object)
    {
        if constexpr (std::is_null_pointer_v<Predicate>)
            return true;
        else if constexpr (std::is_same_v<Predicate, std::function<bool(const T &)>>)
            return !predicate || predicate(object);
        else
            return predicate(object);
    }
    // The entity's live objects, made on first use.
    LiveObjects &liveObjectsFor(const EntityDescriptor &entity);
    // Marks the object and, by the cascade rules, its dependants deleted and unlinks them; appends each to
    // `deleted`, for takeDeleted() to remove from the live objects once the cascade is over.
    void cascadeDelete(ModelObject *object, std::vector<ModelObject *> &deleted);
    void takeDeleted(const std::vector<ModelObject *> &deleted);
    // The stored value of an external field, or nothing when it cannot be read (reported once). Never throws.
    std::optional<QVariant> loadExternal(const ModelObject *object, int field) const;
    // Throws StoreError::tooLarge when the value is above maxValueSize().
    void checkValueSize(const ModelObject *object, int field, const QVariant &value) const;
    void reportUnreadable(const QString &reason) const;

    void noteUpdated(ModelObject *object, const QString &name);
    // Keeps the text indexes in step with a value about to change.
    void noteValueChanging(ModelObject *object, int field, const QVariant &before, const QVariant &after);
    void scheduleNotification();
    void scheduleAutosave();
    void autosave();
    void markSaved();

    const Schema &m_schema;
    std::unique_ptr<StoreLock> m_lock; // released after the database is closed
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<StoreCheckpointer> m_checkpointer; // ends its thread before the database closes
    // Rows still being read on their own thread, or null.
    std::shared_ptr<StoreBackgroundRead> m_background;
    // The walk of an opening checked alongside, until it has passed.
    std::shared_future<void> m_openingCheck;
    std::atomic<bool> m_openingWalkEnded = false; // set by the walk as it tells the context it ended
    std::optional<StoreError> m_refusal;
    std::vector<RowsWaiter> m_whenRowsLoaded; // in the order given

    QString m_path;
    QUuid m_storeID;

    std::unordered_map<const EntityDescriptor *, LiveObjects> m_objects;
    QHash<const EntityDescriptor *, qint64> m_nextKey;

    std::vector<ModelObject *> m_inserted; // not yet written, insertion order
    QSet<ModelObject *> m_updated;         // persisted objects with dirty values
    std::vector<ModelObject *> m_toDelete; // persisted objects deleted since the last save
    std::vector<std::unique_ptr<ModelObject>> m_graveyard;

    ChangeSet m_pending;
    QSet<PersistentIdentifier> m_pendingInserted;
    bool m_notificationScheduled = false;

    QTimer m_autosaveTimer;
    std::chrono::milliseconds m_autosaveDelay;
    bool m_autosaveEnabled = true;
    bool m_autosaveAwaitsRows = false;
    QString m_lastSaveError;
    mutable QString m_lastReadError;
    qint64 m_maxValueSize = 0;
};

} // namespace vesko
