#include "model/store/StoreLock.h"

#include "model/store/StoreError.h"
#include "model/store/StoreLog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The files this process holds open as stores, by device and inode.
std::mutex storeLockMutex;
std::set<std::pair<dev_t, ino_t>> &storeLockHeld()
{
    static std::set<std::pair<dev_t, ino_t>> held;
    return held;
}

int storeLockOpen(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool storeLockIsPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

[[noreturn]] void storeLockFail(int error, const QString &storePath, const QString &what)
{
    qCWarning(lcStore) << what << storePath << std::strerror(error);
    if (error == ENOSPC || error == EDQUOT)
        throw StoreError(StoreError::Kind::cannotOpen, u"le disque est plein ("_s + storePath + u')');
    throw StoreError(StoreError::Kind::cannotOpen, what + u" ("_s + storePath + u')');
}

} // namespace

StoreLock::StoreLock(const QString &storePath)
{
    const QByteArray native = QFile::encodeName(storePath);
    const QString folder = QFileInfo(storePath).absolutePath();
    struct stat identity {};
    if (::stat(native.constData(), &identity) != 0) {
        if (errno != ENOENT)
            storeLockFail(errno, storePath, u"le fichier ne peut pas être lu"_s);
        // A new store: the file is created now, so that the lock has a file to follow.
        const int created = storeLockOpen(native, O_RDWR | O_CREAT | O_EXCL, 0644);
        if (created < 0 && errno != EEXIST) {
            const int error = errno;
            if (storeLockIsPermissionError(error))
                throw StoreError(StoreError::Kind::readOnlyFolder, folder);
            storeLockFail(error, storePath, u"le fichier ne peut pas être créé"_s);
        }
        if (created >= 0)
            ::close(created);
        if (::stat(native.constData(), &identity) != 0)
            storeLockFail(errno, storePath, u"le fichier ne peut pas être lu"_s);
    } else if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0 && storeLockIsPermissionError(errno)) {
        // SQLite writes its journal beside the file: a folder it cannot write makes every save fail.
        throw StoreError(StoreError::Kind::readOnlyStoreFolder, folder);
    }

    const std::lock_guard guard(storeLockMutex);
    const std::pair key(identity.st_dev, identity.st_ino);
    if (storeLockHeld().count(key) != 0)
        throw StoreError(StoreError::Kind::alreadyOpen, storePath);

    m_fd = storeLockOpen(native, O_RDWR);
    if (m_fd < 0) {
        const int error = errno;
        if (storeLockIsPermissionError(error))
            throw StoreError(StoreError::Kind::readOnly, storePath);
        storeLockFail(error, storePath, u"le fichier ne peut pas être ouvert"_s);
    }
    struct stat opened {};
    int rc = ::fstat(m_fd, &opened);
    if (rc == 0 && (opened.st_dev != identity.st_dev || opened.st_ino != identity.st_ino)) {
        // Replaced between the two looks: another program is moving files around.
        ::close(m_fd);
        m_fd = -1;
        throw StoreError(StoreError::Kind::cannotOpen,
                         u"le fichier a été remplacé pendant l'ouverture ("_s + storePath + u')');
    }
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        // No context of this process has this file open (checked above), so closing drops no lock of SQLite's.
        ::close(m_fd);
        m_fd = -1;
        if (error == EWOULDBLOCK)
            throw StoreError(StoreError::Kind::alreadyOpen, storePath);
        storeLockFail(error, storePath, u"le fichier ne peut pas être verrouillé"_s);
    }
    m_device = identity.st_dev;
    m_inode = identity.st_ino;
    storeLockHeld().insert(key);
}

StoreLock::~StoreLock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // closing the only descriptor of this description releases the lock
    const std::lock_guard guard(storeLockMutex);
    storeLockHeld().erase({m_device, m_inode});
}

} // namespace vesko
