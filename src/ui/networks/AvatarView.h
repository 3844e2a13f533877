#pragma once
// A round account picture: the image at a remote address, or the platform's symbol in its colour while it loads,
// when it cannot be loaded and without an address. Only absolute http(s) addresses are fetched, with a time-out and
// a size cap; images are decoded off the main thread and kept in a cache shared by every avatar.
#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AvatarView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 maximumBytes = 2 * 1024 * 1024;

    AvatarView(int size, QString fallbackSymbol, QColor fallbackColor, int symbolSize, QWidget *parent = nullptr);

    // Starts loading `url` (none: the symbol). `network` null: the symbol only.
    void setAddress(const std::optional<QUrl> &url, QNetworkAccessManager *network);
    void setFallback(const QString &symbol, const QColor &color);
    bool showsImage() const { return !m_image.isNull(); }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    int m_symbolSize;
    QString m_symbol;
    QColor m_color;
    std::optional<QUrl> m_url;
    QImage m_image;
};

} // namespace vesko
