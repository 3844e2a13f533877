#include "ui/designsystem/ProjectLogo.h"

#include "model/BrandKit.h"
#include "model/Project.h"

#include <QHash>
#include <QPainter>

namespace vesko {

namespace {

constexpr int kLogoSide = 256;

struct CachedLogo {
    // The bytes the image was decoded from. Holding them keeps their buffer alive, so the same buffer seen again
    // means the same logo: the usual repeat call compares one pointer, and only a new buffer is compared byte by byte.
    QByteArray bytes;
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

    const PersistentIdentifier id = project.persistentModelID();
    const auto found = cache().find(id);
    if (found != cache().end()) {
        if (found->bytes.constData() == data->constData() && found->bytes.size() == data->size())
            return found->image;
        if (found->bytes == *data) { // the same logo read again into another buffer
            found->bytes = *data;
            return found->image;
        }
    }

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
    cache().insert(id, CachedLogo{*data, square});
    return square;
}

} // namespace vesko
