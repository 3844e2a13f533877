/*
 * Shows a round picture fetched from a remote address, or a tinted symbol when there is no
 * picture. setAddress filters the address through AccountLinking::remoteAddress and clears the
 * current image. It then takes a copy from the shared cache or starts loadInto. loadInto awaits
 * fetchAvatar, caches any image it gets and hands it back through a callback only while the view
 * still exists. paintEvent draws the image clipped to a circle, or else the centred symbol.
 */
#include "ui/networks/AvatarView.h"

#include "ui/networks/AccountLinking.h"
#include "ui/theme/Symbols.h"

#include <QCache>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

namespace vesko {

namespace {

constexpr int kAvatarTimeoutMs = 15000;

QCache<QUrl, QImage> &avatarCache()
{
    // Static local, so every view shares one cache. It holds up to 64 images, owns the pointers it
    // is given and evicts the least recently used.
    static QCache<QUrl, QImage> cache(64);
    return cache;
}

QCoro::Task<QImage> fetchAvatar(QNetworkAccessManager *network, QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kAvatarTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    // Aborts as soon as the running total passes maximumBytes (2 MiB), so an oversized body is
    // never read whole. The abort leaves an error on the reply, which the check below turns into a
    // null image.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > AvatarView::maximumBytes)
            reply->abort();
    });
    co_await reply;
    // deleteLater rather than delete, because the reply is still read below in this same
    // coroutine.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    const QByteArray bytes = reply->readAll();
    // Checks the final size again, because the abort only fires from progress signals.
    if (bytes.size() > AvatarView::maximumBytes)
        co_return QImage();
    // Decoding runs on a thread-pool thread; a body that is not a decodable image gives a null
    // image.
    co_return co_await QtConcurrent::run([bytes]() { return QImage::fromData(bytes); });
}

QCoro::Task<> loadInto(QPointer<AvatarView> view, QNetworkAccessManager *network, QUrl url,
                       std::function<void(AvatarView *, QImage)> deliver)
{
    // Null results are not cached, so a failed address is fetched again the next time it is set.
    QImage image = co_await fetchAvatar(network, url);
    if (!image.isNull())
        avatarCache().insert(url, new QImage(image));
    // The QPointer is null once the view has been destroyed, so a late result is dropped. It still
    // went into the cache above.
    if (view)
        deliver(view, std::move(image));
}

} // namespace

AvatarView::AvatarView(int size, QString fallbackSymbol, QColor fallbackColor, int symbolSize, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_symbolSize(symbolSize)
    , m_symbol(std::move(fallbackSymbol))
    , m_color(std::move(fallbackColor))
{
    setFixedSize(size, size);
}

void AvatarView::setFallback(const QString &symbol, const QColor &color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

void AvatarView::setAddress(const std::optional<QUrl> &url, QNetworkAccessManager *network)
{
    // An address that remoteAddress turns down becomes nullopt, exactly like no address.
    const std::optional<QUrl> usable = url ? AccountLinking::remoteAddress(url->toString()) : std::nullopt;
    // Setting the same address again changes nothing and keeps any image or load already under
    // way.
    if (usable == m_url)
        return;
    m_url = usable;
    // Cleared before the early returns, so the symbol shows while loading and when nothing can be
    // fetched.
    m_image = QImage();
    update();
    if (!m_url || !network)
        return;
    // The update() above is still pending, so the next paint already shows the cached copy.
    if (const QImage *cached = avatarCache().object(*m_url)) {
        m_image = *cached;
        return;
    }
    const QUrl wanted = *m_url;
    loadInto(QPointer<AvatarView>(this), network, wanted, [wanted](AvatarView *view, QImage image) {
        // A later setAddress may have replaced m_url while this fetch ran; a stale image is not
        // shown.
        if (view->m_url == wanted) {
            view->m_image = std::move(image);
            view->update();
        }
    });
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    if (!m_image.isNull()) {
        QPainterPath circle;
        circle.addEllipse(box);
        painter.setClipPath(circle);
        // Fill the circle, keeping the picture's proportions.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, m_image);
        return;
    }
    const QPixmap symbol = Symbols::pixmap(m_symbol, m_symbolSize, m_color, devicePixelRatioF());
    // Centres the symbol: with a size of 32 and a symbol of 18, the origin is (7, 7).
    const QPointF origin((m_size - m_symbolSize) / 2.0, (m_size - m_symbolSize) / 2.0);
    painter.drawPixmap(origin, symbol);
}

} // namespace vesko
