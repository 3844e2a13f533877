/*
 * Builds the top row of a post's detail view and fills it from the model. The constructor lays the
 * widgets out once, forwards the close button's click as closeRequested, and calls refresh() again
 * on each Theme change so colours taken from themeColor are read anew. refresh() looks the post up
 * in the ModelContext by its identifier. It rebuilds the project badge only when the post's
 * project changes, then updates the project name, the status pill (text from statusText, tint from
 * statusTint) and the scheduled date.
 */
#include "ui/postdetail/PostDetailHeader.h"

#include "model/Post.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/Pill.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A round 26-px button painted by hand as a filled disc with a cross; it shows no text, so its
// accessible name and tool tip carry what it does.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Fermer"_s);
        setToolTip(u"Fermer"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The disc is drawn more opaque while the button is held down (0.9 against 0.6), which is
        // its only pressed feedback.
        p.setBrush(withOpacity(themeColor(ColorToken::line), isDown() ? 0.9 : 0.6));
        p.drawEllipse(QRectF(rect()));
        p.setPen(QPen(themeColor(ColorToken::inkMuted), 1.8, Qt::SolidLine, Qt::RoundCap));
        // The cross spans the square inset 9 px on each side: on the 26-px button that is the
        // 8-by-8 square from (9,9) to (17,17).
        const QRectF mark = QRectF(rect()).adjusted(9, 9, -9, -9);
        p.drawLine(mark.topLeft(), mark.bottomRight());
        p.drawLine(mark.topRight(), mark.bottomLeft());
    }
};

} // namespace

// The switch returns for every listed status; the trailing return runs only for a value outside
// them and falls back to the draft label.
QString PostDetailHeader::statusText(PostStatus status)
{
    switch (status) {
    case PostStatus::draft:
        return u"Brouillon"_s;
    case PostStatus::scheduled:
        return u"Planifié"_s;
    case PostStatus::publishing:
        return u"Publication…"_s;
    case PostStatus::published:
        return u"Publié"_s;
    case PostStatus::partial:
        return u"Publié en partie"_s;
    case PostStatus::failed:
        return u"Échec"_s;
    }
    return u"Brouillon"_s;
}

// Scheduled and publishing share the brand tint. Partial and failed use fixed colours that do not
// follow the theme, while the other cases read the theme at each call.
QColor PostDetailHeader::statusTint(PostStatus status)
{
    switch (status) {
    case PostStatus::draft:
        return themeColor(ColorToken::inkMuted);
    case PostStatus::scheduled:
    case PostStatus::publishing:
        return themeColor(ColorToken::brand);
    case PostStatus::published:
        return themeColor(ColorToken::success);
    case PostStatus::partial:
        return QColor(0xF0, 0x8A, 0x00);
    case PostStatus::failed:
        return QColor(0xD7, 0x26, 0x1E);
    }
    return themeColor(ColorToken::inkMuted);
}

PostDetailHeader::PostDetailHeader(ModelContext &context, PersistentIdentifier post, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_post(std::move(post))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    // The name's width is capped at 220 px so a long project name leaves room for the pill beside
    // it.
    m_name = new SectionLabel(QString(), std::nullopt, this);
    m_name->setMaximumWidth(220);
    m_pill = new Pill(QString(), themeColor(ColorToken::inkMuted), this);
    line->addWidget(m_name);
    line->addWidget(m_pill);
    line->addStretch(1);
    texts->addLayout(line);
    m_date = new QLabel(this);
    m_date->setObjectName(u"dateLine"_s);
    m_date->setFont(Theme::systemFont(22, QFont::Bold));
    texts->addWidget(m_date);
    m_row->addLayout(texts, 1);
    m_close = new CloseButton(this);
    m_row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QAbstractButton::clicked, this, &PostDetailHeader::closeRequested);
    // The pill's tint is set from themeColor in refresh(), so refreshing on each theme change
    // brings it in line with the new theme.
    connect(&Theme::instance(), &Theme::changed, this, &PostDetailHeader::refresh);
    refresh();
}

void PostDetailHeader::refresh()
{
    // A post that is no longer in the context leaves the row as it last was.
    const Post *post = m_context.model<Post>(m_post);
    if (!post)
        return;
    const Project *project = post->project();
    const PersistentIdentifier projectID = project ? project->persistentModelID() : PersistentIdentifier();
    // The badge is rebuilt when the project's identity changes, or when there is a project but no
    // badge yet. When the project goes away, the badge is deleted and not replaced.
    if (projectID != m_badgeProject || (!m_badge && project)) {
        delete m_badge;
        m_badge = nullptr;
        m_badgeProject = projectID;
        if (project) {
            m_badge = new ProjectBadge(m_context, *project, 46, 12, this);
            // Inserted at index 0 so the badge leads the row, ahead of the texts and the close
            // button.
            m_row->insertWidget(0, m_badge, 0, Qt::AlignTop);
        }
    }
    m_name->setText(project ? project->name() : QString());
    m_pill->setText(statusText(post->status()));
    m_pill->setTint(statusTint(post->status()));
    // Without a scheduled date the line is hidden rather than left blank. With one, it shows the
    // weekday, day, month name and 24-hour time in the current locale.
    if (const std::optional<QDateTime> when = post->scheduledAt()) {
        m_date->setText(QLocale().toString(when->toLocalTime(), u"dddd d MMMM HH:mm"_s));
        m_date->show();
    } else {
        m_date->clear();
        m_date->hide();
    }
}

} // namespace vesko
