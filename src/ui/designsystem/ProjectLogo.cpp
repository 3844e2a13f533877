#include "ui/designsystem/ProjectLogo.h"

#include "model/BrandKit.h"
#include "model/Project.h"

#include <QHash>
#include <QPainter>

namespace vesko {

namespace {

constexpr int kLogoSide = 256;

struct CachedLogo {
    qsizetype byteCount = 0;
    size_t checksum = 0;
    QImage image;
};

QHash<PersistentIdentifier, CachedLogo> &cache()
{
    static QHash<PersistentIdentifier, CachedLogo> logos;
    return logos;
}

} // namespace

std::optional<QImage> projectLogoImage(const Project &project)
{
    const BrandKit *kit = project.brandKit();
    if (!kit)
        return std::nullopt;
    const std::optional<QByteArray> data = kit->logoData();
    if (!data || data->isEmpty())
        return std::nullopt;

    // The size alone would keep showing an old logo replaced by one of the same byte count; the checksum tells
    // them apart at a cost far below a decode.
    const size_t checksum = qHash(*data);
    const PersistentIdentifier id = project.persistentModelID();
    const auto found = cache().constFind(id);
    if (found != cache().constEnd() && found->byteCount == data->size() && found->checksum == checksum)
        return found->image;

    const QImage logo = QImage::fromData(*data);
    if (logo.isNull() || logo.width() == 0 || logo.height() == 0)
        return std::nullopt;
    QImage square(kLogoSide, kLogoSide, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal scale = std::max(qreal(kLogoSide) / logo.width(), qreal(kLogoSide) / logo.height());
        const QSizeF drawn(logo.width() * scale, logo.height() * scale);
        painter.drawImage(QRectF(QPointF((kLogoSide - drawn.width()) / 2, (kLogoSide - drawn.height()) / 2), drawn),
                          logo);
    }
    cache().insert(id, CachedLogo{data->size(), checksum, square});
    return square;
}

} // namespace vesko
