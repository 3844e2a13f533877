#include "ui/common/CoverImage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include <algorithm>

namespace vesko {

QImage coverImage(const QByteArray &data, QSize size, QCache<QByteArray, QImage> &cache)
{
    if (data.isEmpty() || size.isEmpty())
        return {};
    constexpr qsizetype sample = 64 * 1024;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(data).first(std::min(sample, data.size())));
    hash.addData(QByteArrayView(data).last(std::min(sample, data.size())));
    const QByteArray key = hash.result() + QByteArray::number(data.size()) + '/' + QByteArray::number(size.width())
                           + 'x' + QByteArray::number(size.height());
    if (const QImage *cached = cache.object(key))
        return *cached;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer); // opens the buffer
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isEmpty()) // an invalid size is empty too
        return {};
    reader.setScaledSize(original.scaled(size, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                       size.height());
    cache.insert(key, new QImage(image), int(image.sizeInBytes()));
    return image;
}

} // namespace vesko
