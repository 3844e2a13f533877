#pragma once
// The settings column's panels of the studio page and its mode switch, each bound to the page's StudioState:
// the brief panel (brief field, "Écrire le visuel", "Publication complète"), the "Textes" panel (the five texts of
// the visual) and the "Format" panel (four format buttons). They write the state through its setters and follow
// its changes; the AI buttons only ask the page to act.
#include "render/visual/VisualFormat.h"
#include "ui/studio/StudioState.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QTimer;
QT_END_NAMESPACE

namespace vesko {

class MotionPulse;

class GrowingTextEdit;
class ThemedButton;

// Shows a turning arc as the button's icon while busy, its symbol otherwise.
class StudioBusyButton {
public:
    StudioBusyButton(ThemedButton *button, QString symbol, QColor (*tint)(bool primary));
    void setBusy(bool busy);
    void restyle();

private:
    ThemedButton *m_button;
    QString m_symbol;
    QColor (*m_tint)(bool primary);
    QTimer *m_timer;
    qreal m_angle = 0;
    bool m_busy = false;
};

// "Visuels" and "Vidéos". Clicking "Vidéos" asks for the video studio; the switch rests on "Visuels".
class StudioModeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit StudioModeSwitch(QWidget *parent = nullptr);
    void setVideoEnabled(bool enabled, const QString &reason);
    QAbstractButton *videoSegment() const { return m_video; }
    QAbstractButton *visualSegment() const { return m_visual; }

Q_SIGNALS:
    void videoRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_visual;
    QAbstractButton *m_video;
};

class StudioBriefPanel : public QWidget {
    Q_OBJECT
public:
    // `defaultProviderUsable` is asked each time the buttons are refreshed.
    StudioBriefPanel(StudioState &state, std::function<bool()> defaultProviderUsable, QWidget *parent = nullptr);
    ~StudioBriefPanel() override;

    GrowingTextEdit *briefField() const { return m_brief; }
    ThemedButton *writeButton() const { return m_write; }
    ThemedButton *fullPostButton() const { return m_fullPost; }
    // Re-reads the provider and the state.
    void refresh();

Q_SIGNALS:
    void writeRequested();
    void fullPostRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StudioState &m_state;
    std::function<bool()> m_usable;
    QLabel *m_symbol;
    GrowingTextEdit *m_brief;
    ThemedButton *m_write;
    ThemedButton *m_fullPost;
    std::unique_ptr<StudioBusyButton> m_writeBusy;
    std::unique_ptr<StudioBusyButton> m_fullPostBusy;
    MotionPulse *m_pulse;
};

class StudioTextsPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudioTextsPanel(StudioState &state, QWidget *parent = nullptr);

    QLineEdit *eyebrowField() const { return m_eyebrow; }
    GrowingTextEdit *headlineField() const { return m_headline; }
    GrowingTextEdit *subtextField() const { return m_subtext; }
    QLineEdit *statField() const { return m_stat; }
    QLineEdit *callToActionField() const { return m_callToAction; }

private:
    void edited();
    void load();

    StudioState &m_state;
    QLineEdit *m_eyebrow;
    GrowingTextEdit *m_headline;
    GrowingTextEdit *m_subtext;
    QLineEdit *m_stat;
    QLineEdit *m_callToAction;
};

class StudioFormatButton : public QAbstractButton {
    Q_OBJECT
public:
    StudioFormatButton(VisualFormat format, QWidget *parent = nullptr);
    VisualFormat format() const { return m_format; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VisualFormat m_format;
};

class StudioFormatPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudioFormatPanel(StudioState &state, QWidget *parent = nullptr);
    StudioFormatButton *button(VisualFormat format) const;

private:
    StudioState &m_state;
    QList<StudioFormatButton *> m_buttons;
};

} // namespace vesko
