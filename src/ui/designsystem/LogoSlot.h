#pragma once
// One logo of a brand kit as a 96 px tile: the image fitted inside (the "arrow.down.doc" symbol when there is none
// or it no longer decodes), a brand outline and a slight enlargement under the pointer, and a remove badge then
// when it holds bytes. A click opens a window-modal file chooser; local image files and image data can be dropped.
// Files are read and checked off the main thread (size and pixel caps); accepted bytes are handed over unchanged
// through taken(), a refusal through refused() with its French line. Only the latest choice counts: a check that
// ends after another choice or a removal, or after the slot is gone, hands nothing over. The slot keeps no store
// access: its owner writes and shows the new bytes with setData().
#include "ui/common/ImageIntake.h"

#include <QImage>
#include <QWidget>
#include <optional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class LogoSlot : public QWidget {
    Q_OBJECT
    // 0 to 1: how far the tile has grown under the pointer, and how far a new picture has come in.
    Q_PROPERTY(qreal hoverAmount READ hoverAmount WRITE setHoverAmount)
    Q_PROPERTY(qreal imageAmount READ imageAmount WRITE setImageAmount)
public:
    LogoSlot(const QString &title, QWidget *parent = nullptr);
    void setData(const std::optional<QByteArray> &data);
    bool hasData() const { return m_hasData; }
    bool showsImage() const { return !m_image.isNull(); }
    void setBackground(const QColor &color);
    QColor background() const { return m_background; }
    bool isHovering() const { return m_hovering; }
    QAbstractButton *removeButton() const { return m_remove; }
    // Opens the file chooser (window-modal); a second call while it is open does nothing.
    void chooseFile();
    // Checks the sources off the main thread and hands over the first image among them.
    void takeSources(QList<ImageIntake::Source> sources);
    qreal hoverAmount() const { return m_hoverAmount; }
    void setHoverAmount(qreal amount);
    qreal imageAmount() const { return m_imageAmount; }
    void setImageAmount(qreal amount);

Q_SIGNALS:
    void taken(const QByteArray &bytes);
    void refused(const QString &message);
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QCoro::Task<> intake(QList<ImageIntake::Source> sources);
    QRectF tileRect() const;
    QColor m_background;
    QImage m_image;
    QByteArray m_shownBytes; // the bytes of the picture shown: a new picture comes in, the same one stays
    bool m_hasData = false;
    bool m_hovering = false;
    qreal m_hoverAmount = 0;
    qreal m_imageAmount = 1;
    bool m_choosing = false;
    quint64 m_choice = 0; // counts the choices and removals: a check hands over only while it is the latest
    QLabel *m_title;
    QAbstractButton *m_remove;
};

} // namespace vesko
