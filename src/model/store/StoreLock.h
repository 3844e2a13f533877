#pragma once
// Keeps one store file to one process: an exclusive lock on "<store>.lock" beside it, held while the store is open.
// The kernel drops the lock when its holder exits or is killed, so a crash never locks the user out. The lock file
// itself is left in place (removing it would let two processes lock two different files).
//
// acquire() throws StoreError::alreadyOpen when another process (or another context of this one) has the store
// open, and StoreError::readOnly / cannotOpen when the lock file cannot be created beside the store.
#include <QString>

namespace vesko {

class StoreLock {
public:
    explicit StoreLock(const QString &storePath);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    static QString lockPath(const QString &storePath);

private:
    int m_fd = -1;
};

} // namespace vesko
