#pragma once
// The rounded well a text field sits in: the canvas colour with a hairline in the line colour.
#include <QWidget>

namespace vesko {

class FieldWell : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vesko
