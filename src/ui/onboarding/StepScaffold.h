#pragma once
// The frame of the guide's account, AI, project, networks and first-post steps: a header (kicker in the brand
// colour, title, subtitle), the step's content in a scroll area without visible bars, and a footer row of buttons.
// Header, content and footer rise and fade in together shortly after the frame is first shown.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class StepScaffold : public QWidget {
    Q_OBJECT
public:
    StepScaffold(const QString &kicker, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    // Where the step puts its content (top to bottom) and its footer buttons (leading to trailing; add a stretch
    // to push the rest to the trailing edge).
    QVBoxLayout *contentLayout() const { return m_content; }
    QHBoxLayout *footerLayout() const { return m_footer; }
    QString title() const;

private:
    QVBoxLayout *m_content;
    QHBoxLayout *m_footer;
    QLabel *m_title;
};

} // namespace vesko
