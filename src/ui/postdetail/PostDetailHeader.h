#pragma once
// The top row of the post detail sheet: the project's badge, its name with the status pill, the publication date
// in words, and the close button. Reads the post anew at each refresh().
#include "model/PostStatus.h"
#include "model/store/PersistentIdentifier.h"

#include <QColor>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class Pill;
class Post;
class SectionLabel;

class PostDetailHeader : public QWidget {
    Q_OBJECT
public:
    PostDetailHeader(ModelContext &context, PersistentIdentifier post, QWidget *parent = nullptr);

    void refresh();
    static QString statusText(PostStatus status);
    static QColor statusTint(PostStatus status);

    Pill *statusPill() const { return m_pill; }
    QLabel *dateLine() const { return m_date; }
    QAbstractButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

private:
    ModelContext &m_context;
    PersistentIdentifier m_post;
    PersistentIdentifier m_badgeProject;
    QHBoxLayout *m_row;
    QWidget *m_badge = nullptr;
    SectionLabel *m_name;
    Pill *m_pill;
    QLabel *m_date;
    QAbstractButton *m_close;
};

} // namespace vesko
