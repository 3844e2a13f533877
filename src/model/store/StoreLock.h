#pragma once
// Keeps one store file to one process and one context: an exclusive lock on the store file itself, held while the
// store is open. The lock follows the file, not its name: a symbolic link, a hard link or ".." reach the same lock.
// The kernel drops it when its holder exits or is killed, so a crash never locks the user out.
//
// Within one process the open stores are also known by their file's device and inode, so a second context is
// refused without opening the file again: closing any descriptor of a file would drop the locks SQLite holds on it.
//
// The constructor creates the file when it does not exist yet (SQLite reads an empty file as an empty database).
// It throws StoreError::alreadyOpen when another process or another context of this one has the store open,
// StoreError::readOnly when the file or its folder cannot be written, StoreError::readOnlyFolder when the file
// does not exist and its folder cannot be written, and StoreError::cannotOpen otherwise.
#include <QString>

#include <sys/types.h>

namespace vesko {

class StoreLock {
public:
    explicit StoreLock(const QString &storePath);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

private:
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace vesko
