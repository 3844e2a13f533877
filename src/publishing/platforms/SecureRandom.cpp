/*
 * Fills the requested count from getrandom, calling it again until every byte is written.
 */
#include "publishing/platforms/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace vesko {

SecureRandom systemSecureRandom()
{
    return [](qsizetype count) -> std::optional<QByteArray> {
        QByteArray bytes(count, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < count) {
            const ssize_t got = getrandom(bytes.data() + filled, size_t(count - filled), 0);
            // A call cut short by a signal is retried without counting.
            if (got < 0 && errno == EINTR)
                continue;
            // An error or a zero-byte return gives nothing instead of a partly filled buffer.
            if (got <= 0)
                return std::nullopt;
            filled += got;
        }
        return bytes;
    };
}

} // namespace vesko
