#pragma once
// The editor of one scene of a video storyboard, in a card: its number, its duration stepper (1.5 to 8 s by
// 0.5 s), a delete button when the storyboard may lose a scene, the kind chips, the screenshot stepper of a
// screenshot scene, the figure of a stat scene, the headline and the subtitle. The card keeps no state: it shows the
// scene it is given and reports each edit as the whole changed scene. Values hidden by a kind switch stay in it.
#include "model/video/VideoStoryboard.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QToolButton;
QT_END_NAMESPACE

namespace vesko {

class CardFrame;
class VideoChip;

// A stepper that never writes on its own: showing a value outside its range leaves it as it is, and only a press
// moves it, by `step`, into the range. A bound already reached disables its button.
class VideoStepper : public QWidget {
    Q_OBJECT
public:
    VideoStepper(double minimum, double maximum, double step, QWidget *parent = nullptr);
    void setRange(double minimum, double maximum);
    void setValue(double value);
    double value() const { return m_value; }
    void setLabel(const QString &text);
    QString label() const;
    QToolButton *downButton() const { return m_down; }
    QToolButton *upButton() const { return m_up; }
    // The value a press gives: value ± step, clamped into the range.
    static double stepped(double value, double delta, double minimum, double maximum);

Q_SIGNALS:
    void valueChosen(double value);

private:
    void press(double delta);
    void refresh();

    double m_minimum;
    double m_maximum;
    double m_step;
    double m_value = 0;
    QLabel *m_label;
    QToolButton *m_down;
    QToolButton *m_up;
};

class SceneEditorCard : public QWidget {
    Q_OBJECT
public:
    SceneEditorCard(int index, const VideoStoryboard::Scene &scene, int screenshotCount, bool canDelete,
                    QWidget *parent = nullptr);

    int index() const { return m_index; }
    const VideoStoryboard::Scene &scene() const { return m_scene; }
    // Shows the scene; fields being typed in keep their cursor when their text is unchanged.
    void setScene(const VideoStoryboard::Scene &scene);
    void setScreenshotCount(int count);
    void setCanDelete(bool canDelete);

    QString numberText() const;
    VideoStepper *durationStepper() const { return m_duration; }
    VideoStepper *screenshotStepper() const { return m_shot; }
    QToolButton *deleteButton() const { return m_delete; }
    VideoChip *kindChip(VideoStoryboard::SceneKind kind) const;
    QLineEdit *statField() const { return m_stat; }
    QLineEdit *headlineField() const { return m_headline; }
    QLineEdit *subtextField() const { return m_subtext; }

Q_SIGNALS:
    void sceneEdited(int index, const vesko::VideoStoryboard::Scene &scene);
    void deleteRequested(int index);

private:
    void edit(const VideoStoryboard::Scene &scene);
    void refresh();

    int m_index;
    VideoStoryboard::Scene m_scene;
    int m_screenshotCount;
    bool m_canDelete;
    QLabel *m_number;
    VideoStepper *m_duration;
    QToolButton *m_delete;
    QList<VideoChip *> m_kinds;
    VideoStepper *m_shot;
    QLineEdit *m_stat;
    QLineEdit *m_headline;
    QLineEdit *m_subtext;
};

} // namespace vesko
