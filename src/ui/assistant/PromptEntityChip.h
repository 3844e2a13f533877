#pragma once
// One recognised entity as a small capsule: the project's logo tile or the entity's symbol, a label and, when
// removal is offered, a small cross. Compact (under the prompt field: normalised labels such as "18:00") or full
// size (inside a sent request, on the dark bubble: the words as typed). Painted from the theme; main thread only.
#include "assistant/PromptEntity.h"
#include "ui/assistant/PromptEditorController.h"

#include <QColor>
#include <QLocale>
#include <QWidget>

#include <functional>

namespace vesko {

class SpringValue;

class PromptEntityChip : public QWidget {
    Q_OBJECT
public:
    PromptEntityChip(PromptEntity entity, QList<PromptBadgeProject> projects, bool compact, bool onDark,
                     std::function<void()> onRemove = {}, QWidget *parent = nullptr);

    // The listed project whose id is the entity's project id.
    static const PromptBadgeProject *project(const PromptEntity &entity, const QList<PromptBadgeProject> &projects);
    static QColor tint(const PromptEntity &entity, const QList<PromptBadgeProject> &projects);
    // Dates in `locale` and the local time zone.
    static QString label(const PromptEntity &entity, const QList<PromptBadgeProject> &projects, bool compact,
                         const QLocale &locale = QLocale());

    const PromptEntity &entity() const { return m_entity; }
    // The same entity found elsewhere in the text, or read again: the label follows.
    void setEntity(PromptEntity entity);
    // Replaces the remove action; whether the chip has a cross is decided when it is made.
    void setOnRemove(std::function<void()> onRemove);
    // The height of a compact chip.
    static int compactHeight();
    QString label() const { return label(m_entity, m_projects, m_compact); }
    bool hasRemoveButton() const { return bool(m_onRemove); }
    // The cross's hit area, in the chip's coordinates.
    QRectF removeRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // How far the hover lift (scale 1.03 and a shadow of the tint) has gone: 0 to 1, with the spring.
    qreal liftAmount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    qreal side() const { return m_compact ? 16 : 20; }
    void applyLift(qreal amount);
    QFont labelFont() const;

    PromptEntity m_entity;
    QList<PromptBadgeProject> m_projects;
    bool m_compact;
    bool m_onDark;
    std::function<void()> m_onRemove;
    SpringValue *m_hover;
};

// Draws a project's square: its logo, or its colour with the first character of its name in white.
void paintProjectTile(QPainter &painter, const QRectF &rect, const PromptBadgeProject &project, qreal radius);

} // namespace vesko
