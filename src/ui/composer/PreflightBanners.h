#pragma once
// The pre-flight issues of a post under its content: one row per issue, an orange triangle for what blocks a
// platform, a muted information mark for notices, on a block tinted orange when anything blocks. Takes no space
// when there is no issue. Shared by the composer and the post detail sheet.
#include "publishing/PublishIssue.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class Settings;

class PreflightBanners : public QWidget {
    Q_OBJECT
public:
    // `settings` (the automatic-visual setting, read at each update) must outlive the widget.
    explicit PreflightBanners(const Settings &settings, QWidget *parent = nullptr);

    void setIssues(const QList<PublishIssue> &issues);
    const QList<PublishIssue> &issues() const { return m_issues; }
    bool anyBlocking() const { return m_anyBlocking; }
    // The messages in order, as shown.
    QStringList messages() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    const Settings &m_settings;
    QList<PublishIssue> m_issues;
    bool m_anyBlocking = false;
    QVBoxLayout *m_rows;
};

} // namespace vesko
