#pragma once
// A brand colour as a card: a 64 px band of the colour, its role and its "#RRGGBB" code (selectable). While the
// pointer is over the card, a well in the band's corner opens a window-modal colour dialog (no alpha); each colour
// picked is written as Color::hexString through colorEdited(). Showing a swatch never writes. `deleteBadge` draws the
// round delete badge shared with the mini swatch and the logo slot; `DeleteBadgeButton` is that badge as a button.
#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QColorDialog;
class QDialog;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

// A white cross on a black disc of `opacity`, `size` px square.
QPixmap deleteBadge(qreal size, qreal opacity, qreal devicePixelRatio);

// The delete badge as a button `size` px square, named `name` for accessibility.
class DeleteBadgeButton : public QAbstractButton {
public:
    DeleteBadgeButton(int size, qreal opacity, const QString &name, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity;
};

// The round well that opens the colour dialog for a hex text.
class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(int size, QWidget *parent = nullptr);
    void setHex(const QString &hex);
    const QString &hex() const { return m_hex; }
    QColorDialog *dialog() const;

Q_SIGNALS:
    void colorEdited(const QString &hex);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openDialog();

    QString m_hex;
    QPointer<QDialog> m_dialog;
};

// A change of colour eases the band to the new colour over 0.3 s.
class ColorSwatch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor bandColor READ bandColor WRITE setBandColor)
public:
    ColorSwatch(const QString &role, const QString &hex, QWidget *parent = nullptr);

    void setHex(const QString &hex);
    QString hex() const { return m_hex; }
    QString code() const;
    ColorWell *well() const { return m_well; }
    bool isHovering() const { return m_hovering; }
    // The colour the band is drawn in: the hex's, or on its way to it.
    QColor bandColor() const { return m_band; }
    void setBandColor(const QColor &color);

Q_SIGNALS:
    // The colour the user picked, as "RRGGBB".
    void colorEdited(const QString &hex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setHovering(bool hovering);
    void restyle();
    void showHex();

    QString m_hex;
    QColor m_band;
    QLabel *m_role;
    QLabel *m_code;
    ColorWell *m_well;
    bool m_hovering = false;
};

// A colour of the extended palette: a 26 px well with a delete badge while the pointer is over it.
class MiniSwatch : public QWidget {
    Q_OBJECT
public:
    explicit MiniSwatch(const QString &hex, QWidget *parent = nullptr);
    void setHex(const QString &hex) { m_well->setHex(hex); }
    ColorWell *well() const { return m_well; }
    QAbstractButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void colorEdited(const QString &hex);
    void deleteRequested();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ColorWell *m_well;
    QAbstractButton *m_delete;
};

} // namespace vesko
