#pragma once
// Failures of the persistent store: opening refused or impossible, a failed save. Messages are French and name
// the reason a user can act on (read-only folder, full disk, newer version).
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class StoreError : public Error {
public:
    enum class Kind {
        cannotOpen,   // the file or its folder cannot be opened or created
        notAStore,    // the file exists but is no VeskoDesk database; it was left untouched
        newerVersion, // the database was written by a newer schema; it was left untouched
        saveFailed,   // the transaction was rolled back; the file is as it was before the save
    };

    StoreError(Kind kind, QString detail);

    Kind kind() const { return m_kind; }
    // The technical detail (path, SQLite message or version); no secrets.
    const QString &detail() const { return m_detail; }
    QString message() const override;

    // The French reason for a SQLite result code, as a save or an open reports it.
    static QString reasonForSqliteCode(int code, const QString &sqliteMessage);

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace vesko
