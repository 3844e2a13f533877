#pragma once
// The "Captures produit" panel of the studio: the count in its heading, the site address with "Capturer", and the
// strip of screenshots (tap selects, the corner button removes) ending with the "Importer" tile. The strip takes
// dropped files. Screenshots are decoded once per change into small pictures; bytes that do not decode show an
// empty tile. The panel asks the page to capture, import or take dropped files; it changes the state only to select
// or remove.
#include "ui/studio/StudioState.h"

#include <QAbstractButton>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
QT_END_NAMESPACE

namespace vesko {

class SectionLabel;
class StudioBusyButton;
class ThemedButton;

// One screenshot of the strip, 92 × 62.
class StudioShotTile : public QAbstractButton {
    Q_OBJECT
public:
    StudioShotTile(int index, QImage picture, bool selected, QWidget *parent = nullptr);
    int index() const { return m_index; }
    bool isSelected() const { return m_selected; }
    QAbstractButton *removeButton() const { return m_remove; }
    QSize sizeHint() const override { return {92, 62}; }

Q_SIGNALS:
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_index;
    QImage m_picture;
    bool m_selected;
    QAbstractButton *m_remove;
};

class StudioShotsPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudioShotsPanel(StudioState &state, QWidget *parent = nullptr);
    ~StudioShotsPanel() override;

    QLineEdit *addressField() const { return m_address; }
    ThemedButton *captureButton() const { return m_capture; }
    QAbstractButton *importTile() const { return m_import; }
    QWidget *strip() const { return m_strip; }
    QList<StudioShotTile *> tiles() const { return m_tiles; }
    SectionLabel *heading() const { return m_heading; }

Q_SIGNALS:
    void captureRequested();
    void importRequested();
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildTiles();
    void refresh();

    StudioState &m_state;
    SectionLabel *m_heading;
    QLineEdit *m_address;
    ThemedButton *m_capture;
    std::unique_ptr<StudioBusyButton> m_captureBusy;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QAbstractButton *m_import;
    QList<StudioShotTile *> m_tiles;
    QList<QByteArray> m_shown; // the screenshots the tiles show
    QList<QImage> m_pictures;
};

} // namespace vesko
