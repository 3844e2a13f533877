#pragma once
// The pieces of a page's header shared by the assistant and the studio: the strip with a hairline along its bottom
// edge, and the page's mark (a symbol on a rounded square in the soft brand colour).
#include <QWidget>

namespace vesko {

// A page's header strip: what it holds, over a one-pixel line in the line colour at its bottom.
class HairlineHeader : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A 36 × 36 rounded square in the soft brand colour with the page's symbol in the brand colour.
class PageMark : public QWidget {
    Q_OBJECT
public:
    explicit PageMark(QString symbol, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace vesko
