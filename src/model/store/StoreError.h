#pragma once
// Failures of the persistent store: opening refused or impossible, a failed save. Messages are French and name
// the reason a user can act on (read-only folder, full disk, newer version, store open in another window).
// SQLite's own English texts never reach message(): they go to the log (category "vesko.store").
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class StoreError : public Error {
public:
    enum class Kind {
        cannotOpen,     // the file or its folder cannot be opened or created
        notAStore,      // the file exists but is no VeskoDesk database; it was left untouched
        newerVersion,   // the database was written by a newer schema; it was left untouched
        saveFailed,     // the transaction was rolled back; the file is as it was before the save
        alreadyOpen,    // another VeskoDesk process (or context) has this store open; detail() is the path
        readOnly,       // the file cannot be written; detail() is the path; it was left untouched
        damaged,        // the file is a damaged database; detail() is the path; it was left untouched
        conflict,       // a save found a record changed or removed behind the store's back; rolled back
        tooLarge,       // a value is above the largest the store can keep; detail() gives its size and the limit
        readOnlyFolder, // a new store's folder cannot be written; detail() is the folder
        // an existing store's folder cannot be written (SQLite keeps its journal there); detail() is the folder
        readOnlyStoreFolder,
        // the settings file refused a change, which was not kept; detail() names the file, then gives the reason
        settingsNotSaved,
    };

    StoreError(Kind kind, QString detail);

    Kind kind() const { return m_kind; }
    // The technical detail (path, French reason or version); no secrets.
    const QString &detail() const { return m_detail; }
    QString message() const override;

    // The French reason for a SQLite result code, as a save or an open reports it. The system error (errno) of a
    // failed read or write tells a full disk from other write errors. SQLite's message is logged, never returned.
    static QString reasonForSqliteCode(int code, const QString &sqliteMessage, int systemError = 0);
    // The French reason a write of the file at `path` failed when the writer could not say (QSettings only tells
    // that it failed), found from what the file system shows now: the same reasons as the store's.
    static QString reasonForFailedFileWrite(const QString &path);
    // The settings file at `path` refused a change: the error names the file, and the reason a user can act on.
    static StoreError settingsNotSaved(const QString &path);
    // What the file system showed of a file whose write failed, and the reason those facts give: a folder in the
    // file's place, then a missing folder, then a read-only volume, folder or file, then too little room, else a
    // write error. Read-only comes before room: a read-only volume often has little room left, and no room would
    // make it writable.
    struct FailedWriteFacts {
        bool isDirectory = false;
        bool folderExists = true;
        bool readOnly = false;
        qint64 bytesAvailable = -1; // unknown when negative
        qint64 bytesNeeded = 0;
    };
    static QString reasonForFailedWrite(const FailedWriteFacts &facts);
    // "2,5 Mo": a size as the messages give it.
    static QString sizeText(qint64 bytes);

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace vesko
