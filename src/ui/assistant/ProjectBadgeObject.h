#pragma once
// Draws a project badge inside the prompt field: a capsule in the project's colour holding its logo (or a tile
// with the first character of its name) and its name. The badge's object character carries only the project's
// id; name, colour and logo are read from the view's controller when laid out and painted, so a renamed or
// recoloured project redraws without touching the text. A project no longer listed takes no room.
#include "ui/assistant/SpriteCache.h"

#include <QObject>
#include <QTextObjectInterface>

namespace vesko {

class PromptTextView;
struct PromptBadgeProject;

class ProjectBadgeObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr qreal height = 22;

    explicit ProjectBadgeObject(PromptTextView *view);

    // Name width (13 px semibold, rounded up) + 41: border, logo box, gaps and trailing room.
    static qreal width(const QString &name);
    void paint(QPainter &painter, const QRectF &rect, const PromptBadgeProject &project);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    PromptTextView *m_view;
    SpriteCache m_capsules; // the capsule and its logo tile; the name is drawn as text
};

} // namespace vesko
