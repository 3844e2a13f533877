#pragma once
// Whether the local model can be used: its name, the status text (green when available, orange otherwise), a way to
// the installation page while a server or the model is missing, and what the local model is good for. Shown by the
// guide's AI step and by the AI settings.
//
// The card shows the AI service's last known status at once and asks for a fresh one (at most two seconds) each
// time it comes on screen, then again every few seconds while it stays on screen and on a click on it, so a server
// started meanwhile is seen; it follows the service's status changes. Without a service it shows the status it is
// given.
#include "ai/LocalModelStatus.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
class QTimer;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class MotionPulse;

class LocalModelCard : public QWidget {
    Q_OBJECT
public:
    using OpenUrl = std::function<void(const QUrl &)>;

    // `ai` may be null; `openUrl` opens the installation page (the desktop's default handler when empty).
    explicit LocalModelCard(AIService *ai, OpenUrl openUrl = {}, QWidget *parent = nullptr);

    const LocalModelStatus &status() const { return m_status; }
    void setStatus(const LocalModelStatus &status);
    QString messageText() const;
    QPushButton *setupButton() const { return m_setup; }
    // Whether the status is being read afresh.
    bool isRefreshing() const { return m_refreshing; }
    // Reads the status afresh, unless a reading is under way.
    void recheck();
    // How often the status is read again while the card is shown.
    static constexpr int defaultRecheckMs = 4000;
    void setRecheckInterval(int milliseconds);
    bool isRechecking() const;

    // Whether the model's symbol pulses now (only while the model is available and the card is visible).
    bool isSymbolPulsing() const;

Q_SIGNALS:
    void statusChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintSymbol();

    QPointer<AIService> m_ai;
    OpenUrl m_openUrl;
    LocalModelStatus m_status;
    bool m_refreshing = false;
    QTimer *m_recheck;
    QLabel *m_symbol;
    MotionPulse *m_symbolPulse;
    QLabel *m_message;
    QPushButton *m_setup;
};

} // namespace vesko
