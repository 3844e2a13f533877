#pragma once
// Small building blocks the composer and the post detail sheet share: the kicker heading, the framed field row,
// the red error line, a borderless field look that sits on a FieldFrame, the scrolling card that holds the sections
// and the media section's row of tiles.
#include <QFrame>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

class AddMediaTile;
class CardFrame;

// A rounded box filled with the canvas colour and outlined with the line colour, holding one field with the
// given insets. The field is made borderless and transparent.
class FieldFrame : public QFrame {
    Q_OBJECT
public:
    FieldFrame(QWidget *field, int insetX, int insetY, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

namespace ComposerStyle {
// "PLATEFORMES": the kicker font, upper case, letter tracking 1, muted ink.
QLabel *kicker(const QString &text, QWidget *parent = nullptr);
// The label above the field (framed with 12 × 9 insets, radius 9), spacing 5.
QWidget *fieldRow(const QString &label, QWidget *field, QWidget *parent = nullptr);
// A red line with a warning symbol; hidden while its text is empty.
QLabel *errorLine(QWidget *parent = nullptr);
void setErrorText(QLabel *line, const QString &text);
// Makes an editor borderless and transparent so its frame shows through.
void makePlain(QWidget *field);

// The body of a sheet: one card that scrolls with the wheel or the keyboard (no bar). The sections go in the card's
// layout; then placeIn() puts the body in the sheet's layout, stretched, its sections never squeezed below their
// natural height.
class ScrollingCard {
public:
    explicit ScrollingCard(QWidget *parent);
    CardFrame *card() const { return m_card; }
    void placeIn(QVBoxLayout *layout);

private:
    QScrollArea *m_scroll;
    QWidget *m_content;
    CardFrame *m_card;
};

// The media section laid out in `section`: the "Médias" kicker, a row of tiles `side` high that scrolls sideways (no
// bar) holding the add tiles then a stretch, and an error line under it (put in `*message`). Returns the row: the
// media tiles go before the add tiles.
struct AddTile {
    QString symbol;
    QString title;
    AddMediaTile **made; // receives the tile
};
QHBoxLayout *mediaRow(QWidget *section, int side, const QList<AddTile> &addTiles, QLabel **message);
} // namespace ComposerStyle

} // namespace vesko
