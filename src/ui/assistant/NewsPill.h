#pragma once
// The day's news research as a pill under the assistant's welcome: "globe" and the research sentence while the store
// researches (disabled), then "newspaper.fill", how many projects have a digest and a chevron; a click opens the
// digests, each under its project's badge and name. Hidden when the daily news is off or there is nothing to say;
// it comes in from 90 % with a fade.
#include <QAbstractButton>

namespace vesko {

class AssistantStore;
class ModelContext;
class MotionPulse;
class NewsDigestView;

class NewsPill : public QAbstractButton {
    Q_OBJECT
public:
    NewsPill(ModelContext &context, AssistantStore &store, QWidget *parent = nullptr);

    void refresh();
    bool isResearching() const { return m_researching; }
    int digestCount() const { return m_digests; }
    QString symbol() const;
    // Opens the digests under the pill.
    NewsDigestView *openDigests();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ModelContext &m_context;
    AssistantStore &m_store;
    bool m_researching = false;
    int m_digests = 0;
};

} // namespace vesko
