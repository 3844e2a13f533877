#pragma once
// The "Animation" tab of the video studio: chips for the text animation, the transition, the backdrop, the pace and
// the alignment of titles, the three colour rotations of the brand as swatches, and "Varier les mouvements du fond"
// for a new backdrop seed. The editor keeps no state: it shows the motion it is given and reports each edit as the
// whole changed motion.
#include "model/video/VideoMotion.h"
#include "model/video/VideoStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>

QT_BEGIN_NAMESPACE
class QRandomGenerator;
QT_END_NAMESPACE

namespace vesko {

class FlowChips;
class ThemedButton;

// A seed drawn uniformly over 1…2^64 − 1 from `generator`: never 0.
quint64 randomBackdropSeed(QRandomGenerator &generator);
// The swatch of palette option p shows, left to right, the brand colours (p + j) mod 3 of primary, secondary,
// accent. A colour that does not read as hexadecimal is black.
QList<QColor> paletteSwatchColors(const VideoStyle &style, int option);

// A change of selection springs: the chosen swatch grows a little and takes a brand outline.
class PaletteSwatch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal selectedAmount READ selectedAmount WRITE setSelectedAmount)
public:
    PaletteSwatch(int option, QWidget *parent = nullptr);
    int option() const { return m_option; }
    void setColors(const QList<QColor> &colors);
    QList<QColor> colors() const { return m_colors; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    qreal selectedAmount() const { return m_selectedAmount; }
    void setSelectedAmount(qreal amount);
    QSize sizeHint() const override { return {70, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_option;
    QList<QColor> m_colors;
    bool m_selected = false;
    qreal m_selectedAmount = 0;
};

class MotionEditor : public QScrollArea {
    Q_OBJECT
public:
    MotionEditor(const VideoMotion &motion, const VideoStyle &style, QWidget *parent = nullptr);

    void setMotion(const VideoMotion &motion);
    const VideoMotion &motion() const { return m_motion; }
    void setStyle(const VideoStyle &style);

    FlowChips *textChips() const { return m_text; }
    FlowChips *transitionChips() const { return m_transition; }
    FlowChips *backdropChips() const { return m_backdrop; }
    FlowChips *paceChips() const { return m_pace; }
    FlowChips *alignmentChips() const { return m_alignment; }
    QList<PaletteSwatch *> swatches() const { return m_swatches; }
    ThemedButton *seedButton() const { return m_seed; }

Q_SIGNALS:
    void motionEdited(const vesko::VideoMotion &motion);

private:
    void edit(const VideoMotion &motion);
    void refresh();

    VideoMotion m_motion;
    FlowChips *m_text;
    FlowChips *m_transition;
    FlowChips *m_backdrop;
    FlowChips *m_pace;
    FlowChips *m_alignment;
    QList<PaletteSwatch *> m_swatches;
    ThemedButton *m_seed;
};

} // namespace vesko
