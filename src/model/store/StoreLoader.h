#pragma once
// Opening a store file: refuses what is no VeskoDesk database or comes from a newer schema (before writing
// anything), creates or extends the tables of the schema, then loads every record but external bytes. The rows of
// entities read in the background (EntityDescriptor::readInBackground) are read by a second connection on a thread
// of their own, and taken into the context by takeBackgroundRows(); the objects whose lists they fill know it
// (ModelObject's relation reads wait for them).
#include "model/store/StoreError.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vesko {

class ModelContext;
class ModelObject;
class Schema;
struct EntityDescriptor;
class SqliteDatabase;

// The rows of one entity as read from the file.
struct StoreRows {
    std::vector<std::unique_ptr<ModelObject>> objects; // key order, before they join the context
    std::vector<ModelObject *> owners;                 // the same, once the context owns them
    std::vector<qint64> referenceKeys;                 // per object, one per column-holding relationship
    qint64 maxKey = 0;
};

// The entities read in the background, each by a thread of its own, and taken into the context one by one.
struct StoreBackgroundRead {
    struct Entity {
        const EntityDescriptor *entity = nullptr;
        StoreRows rows;                    // written by the reading thread until `ended`; empty when the read failed
        std::optional<StoreError> failure; // the read stopped part way: none of its rows count
        // Set by the reading thread once `rows` and `failure` are final, before it tells the context: the future
        // itself becomes ready only a moment after that call, which the context may already be handling.
        std::atomic<bool> ended = false;
        std::future<void> done;
        bool taken = false;
    };
    std::vector<std::unique_ptr<Entity>> entities; // schema order

    Entity *find(const EntityDescriptor &entity) const;
    bool allTaken() const;
    // The failure of a read that has ended, without waiting for those still running; null while none failed.
    const StoreError *failure() const;
};

class StoreLoader {
public:
    // Throws StoreError::notAStore when the file exists and does not start as a SQLite database.
    static void checkFileHeader(const QString &path);
    // Refuses a database of another program or of a newer schema. Writes nothing. Throws StoreError.
    static void validate(SqliteDatabase &db, const Schema &schema, const QString &path);
    // Sets the connection up, creates missing tables and columns, records the version; returns the store's id.
    static QUuid prepare(SqliteDatabase &db, const Schema &schema, bool inMemory);
    // Builds every object of the file in the context and links their relationships, but for the entities read in
    // the background; with `walkBackgroundTables`, those tables are walked too (see below).
    static void load(ModelContext &context, bool walkBackgroundTables = true);
    // A file that cannot be read to the end is refused at its opening, the tables read in the background included:
    // the rows of each are walked to the last one with the read's own statement, every value decoded and the keys
    // in order, which meets a damaged page or cell as the read would. Throws StoreError (damaged for damage) on
    // `db`, a connection of its own or the context's.
    static void walkRows(SqliteDatabase &db, const std::vector<const EntityDescriptor *> &entities,
                         const QString &path);
    // The entities the context reads in the background.
    static std::vector<const EntityDescriptor *> backgroundEntities(const ModelContext &context);

    // Starts reading the entities read in the background, each on a thread of its own; null when there are none
    // (a store in memory reads everything at once).
    static std::shared_ptr<StoreBackgroundRead> startBackgroundRead(ModelContext &context);
    // Waits for the rows of `entity` (of every entity when null), and of the entities they refer to, and takes them
    // into the context, linked. A read that failed part way takes nothing in and refuses the opening
    // (ModelContext::refuseOpening).
    static void takeBackgroundRows(ModelContext &context, StoreBackgroundRead &read, const EntityDescriptor *entity);
    // True when taking `entity` in would not wait: its rows, and those of the entities they refer to, are read.
    static bool readyToTake(const ModelContext &context, const StoreBackgroundRead &read,
                            const StoreBackgroundRead::Entity &entity);
    static bool readsInBackground(const ModelContext &context, const EntityDescriptor &entity);
    // Tests: runs on each reading thread before it opens the file, to hold a read back or change the file first.
    // Set while no store reads in the background.
    static void setBeforeBackgroundReadForTesting(std::function<void(const EntityDescriptor &)> hook);
    static ModelObject *liveObject(ModelContext &context, const EntityDescriptor &entity, qint64 key);

private:
    // The statement that reads an entity's rows in key order, and where each of its columns goes.
    struct RowQuery {
        QString sql;
        QList<int> fieldOfColumn;    // per column after the key: the field
        QList<int> relationOfColumn; // per reference column after the fields: the relationship
        quint64 externalBits = 0;    // the fields kept outside the row
    };
    static RowQuery rowQuery(const EntityDescriptor &e);
    // Throws StoreError (damaged, naming `path`, for keys out of order).
    static void readRows(SqliteDatabase &db, const EntityDescriptor &e, StoreRows &rows, const QString &path);
    // What a reading thread does: every row of its entity, or a failure and none.
    static void readInBackground(const QString &path, StoreBackgroundRead::Entity &entity);
    static void adoptRows(ModelContext &context, const EntityDescriptor &e, StoreRows &rows);
    static void linkRows(ModelContext &context, const EntityDescriptor &e, const std::vector<ModelObject *> &owners,
                         const std::vector<qint64> &keys);
    // Marks on `owners` (all of `e`) the lists still waiting for rows read in the background.
    static void markUnlinked(ModelContext &context, const EntityDescriptor &e,
                             const std::vector<ModelObject *> &owners);
    static void take(ModelContext &context, StoreBackgroundRead &read, StoreBackgroundRead::Entity &taken);
};

} // namespace vesko
