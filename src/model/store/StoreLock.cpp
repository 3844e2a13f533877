#include "model/store/StoreLock.h"

#include "model/store/StoreError.h"
#include "model/store/StoreLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesko {

QString StoreLock::lockPath(const QString &storePath)
{
    return storePath + u".lock"_s;
}

StoreLock::StoreLock(const QString &storePath)
{
    const QString path = lockPath(storePath);
    const QByteArray native = QFile::encodeName(path);
    // Close-on-exec: a program started from here (a helper, the browser) must not keep the store locked.
    do {
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        const int error = errno;
        qCWarning(lcStore) << "cannot create the lock file" << path << std::strerror(error);
        if (error == EACCES || error == EPERM || error == EROFS)
            throw StoreError(StoreError::Kind::readOnly, storePath);
        if (error == ENOSPC || error == EDQUOT)
            throw StoreError(StoreError::Kind::cannotOpen, u"le disque est plein (%1)"_s.arg(storePath));
        throw StoreError(StoreError::Kind::cannotOpen, u"le fichier de verrou ne peut pas être créé (%1)"_s.arg(path));
    }
    int rc = 0;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        if (error == EWOULDBLOCK)
            throw StoreError(StoreError::Kind::alreadyOpen, storePath);
        qCWarning(lcStore) << "cannot lock" << path << std::strerror(error);
        throw StoreError(StoreError::Kind::cannotOpen, u"le fichier ne peut pas être verrouillé (%1)"_s.arg(path));
    }
}

StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor releases the lock
}

} // namespace vesko
