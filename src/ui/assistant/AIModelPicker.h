#pragma once
// The header's capsule naming the AI the assistant uses; its menu lists the usable ones (a tick on the active one)
// and "Gérer les IA…". It only shows and reports choices.
#include "ai/AIProviderKind.h"

#include <QAbstractButton>

#include <functional>

namespace vesko {

class SpringValue;

class AIModelPicker : public QAbstractButton {
    Q_OBJECT
public:
    AIModelPicker(std::function<void(AIProviderKind)> onSelect, std::function<void()> onManage,
                  QWidget *parent = nullptr);

    static QString menuName(AIProviderKind kind);
    static QString shortName(AIProviderKind kind);
    static QString symbol(AIProviderKind kind);

    void setChoices(const QList<AIProviderKind> &available, AIProviderKind active);
    AIProviderKind active() const { return m_active; }
    // The menu as it would open now; the caller owns it.
    QMenu *buildMenu();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void(AIProviderKind)> m_onSelect;
    std::function<void()> m_onManage;
    QList<AIProviderKind> m_available;
    AIProviderKind m_active = AIProviderKind::claude;
    SpringValue *m_hover;
};

} // namespace vesko
