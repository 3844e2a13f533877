#pragma once
// The studio's preview column pieces: the preview area (the latest rendering fitted over a dot grid, a spinner
// before the first, a short fade and scale when the template or format changes) and the strip of template cards
// with their thumbnails (the current card outlined and slightly larger, scrolled to the centre when the template
// changes). Both show what a StudioRenderer holds.
#include "render/visual/VisualTemplate.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QScrollArea;
class QVariantAnimation;
QT_END_NAMESPACE

namespace vesko {

class StudioRenderer;
class StudioSpinner;

class StudioPreviewArea : public QWidget {
    Q_OBJECT
public:
    explicit StudioPreviewArea(const StudioRenderer &renderer, QWidget *parent = nullptr);
    // Re-reads the renderer's preview.
    void refresh();
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF imageRect() const;

    const StudioRenderer &m_renderer;
    StudioSpinner *m_spinner;
    QString m_identity;
    QPixmap m_scaled;
    qreal m_appear = 1;
    QVariantAnimation *m_transition;
};

class StudioTemplateCard : public QAbstractButton {
    Q_OBJECT
public:
    StudioTemplateCard(VisualTemplate visualTemplate, QWidget *parent = nullptr);
    VisualTemplate visualTemplate() const { return m_template; }
    void setThumbnail(const QImage &image);
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VisualTemplate m_template;
    QImage m_thumbnail;
    bool m_current = false;
    StudioSpinner *m_spinner;
};

class StudioTemplateStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSize = 112;

    StudioTemplateStrip(const StudioRenderer &renderer, QWidget *parent = nullptr);
    StudioTemplateCard *card(VisualTemplate visualTemplate) const;
    void setCurrent(VisualTemplate visualTemplate);
    void refreshThumbnail(VisualTemplate visualTemplate);
    QScrollArea *scrollArea() const { return m_scroll; }

Q_SIGNALS:
    void templateChosen(vesko::VisualTemplate visualTemplate);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollToCurrent(bool animated);

    const StudioRenderer &m_renderer;
    QScrollArea *m_scroll;
    QList<StudioTemplateCard *> m_cards;
    VisualTemplate m_current = VisualTemplate::announcement;
    QVariantAnimation *m_scrolling;
    QWidget *m_fade;
};

} // namespace vesko
