#pragma once
// One idea of the day as a button: its symbol on a brand wash, its title, the badge of its project when it names
// one, and its request on at most three lines, the last one ended with an ellipsis when the text goes on. The border
// warms to the brand colour under the pointer with the theme's spring.
#include "assistant/AssistantIdea.h"

#include <QAbstractButton>

namespace vesko {

class ModelContext;
class Project;
class SpringValue;

class IdeaCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int promptLines = 3;

    IdeaCard(AssistantIdea idea, ModelContext &context, const Project *project, QWidget *parent = nullptr);

    const AssistantIdea &idea() const { return m_idea; }
    // The request as drawn in `width`: its first lines, the last elided when it does not fit.
    static QStringList promptLinesFor(const QString &prompt, const QFont &font, qreal width);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF promptRect() const;

    AssistantIdea m_idea;
    QWidget *m_badge = nullptr;
    SpringValue *m_hover;
};

} // namespace vesko
