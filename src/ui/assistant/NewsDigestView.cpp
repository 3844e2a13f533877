#include "ui/assistant/NewsDigestView.h"

#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vesko {

NewsDigestView::NewsDigestView(QWidget *parent)
    : QTextBrowser(parent)
{
    setWindowFlags(Qt::Popup);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    resize(460, 380);
    setFont(Theme::systemFont(12));
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (!isOpenable(url))
            return;
        Q_EMIT linkOpened(url);
        QDesktopServices::openUrl(url);
    });
}

bool NewsDigestView::isOpenable(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty();
}

QVariant NewsDigestView::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource && m_badges.contains(name))
        return m_badges.value(name);
    return {};
}

void NewsDigestView::addDigest(const QString &projectName, const QString &markdown, const QImage &badge)
{
    // Images become their alternative text; raw HTML is not read.
    QString safe = markdown;
    safe.replace(QRegularExpression(u"!\\[([^\\]]*)\\]\\([^)]*\\)"_s), u"\\1"_s);
    QString escapedName = projectName;
    escapedName.replace(u'*', u"\\*"_s).replace(u'_', u"\\_"_s).replace(u'[', u"\\["_s);
    QString heading = u"**"_s + escapedName + u"**"_s;
    if (!badge.isNull()) {
        // Our own picture, the only image ever loaded: the digest's own images were removed above. The Markdown
        // reader keeps an image only when it has an alternative text.
        const QUrl name(u"vesko-badge:"_s + QString::number(m_badges.size()));
        m_badges.insert(name, badge);
        heading = u"![logo]("_s + name.toString() + u") "_s + heading;
    }
    m_markdown += heading + u"\n\n"_s + safe + u"\n\n"_s;
    document()->setMarkdown(m_markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                        | QTextDocument::MarkdownNoHTML));
}

} // namespace vesko
