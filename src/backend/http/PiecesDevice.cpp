/*
 * Presents a list of byte arrays as one read-only, seekable stream whose size is the sum of
 * theirs. Each readData call maps pos() onto the pieces from the start, so seeking only moves the
 * position.
 */
#include "backend/http/PiecesDevice.h"

#include <cstring>

namespace vesko {

PiecesDevice::PiecesDevice(QList<QByteArray> pieces, QObject *parent)
    : QIODevice(parent)
    , m_pieces(std::move(pieces))
{
    for (const QByteArray &piece : m_pieces)
        m_size += piece.size();
}

bool PiecesDevice::open(OpenMode mode)
{
    if (mode & WriteOnly)
        return false;
    // Unbuffered so every read goes to readData at the device's own position.
    return QIODevice::open(mode | Unbuffered);
}

qint64 PiecesDevice::readData(char *data, qint64 maxSize)
{
    qint64 offset = pos();
    qint64 copied = 0;
    for (const QByteArray &piece : m_pieces) {
        if (copied == maxSize)
            break;
        // Example: with pieces of 3 and 5 bytes and position 4, the first piece is skipped (offset
        // becomes 1) and copying starts at byte 1 of the second.
        if (offset >= piece.size()) {
            offset -= piece.size();
            continue;
        }
        const qint64 count = qMin<qint64>(piece.size() - offset, maxSize - copied);
        std::memcpy(data + copied, piece.constData() + offset, size_t(count));
        copied += count;
        offset = 0;
    }
    return copied;
}

qint64 PiecesDevice::writeData(const char *, qint64)
{
    return -1;
}

} // namespace vesko
