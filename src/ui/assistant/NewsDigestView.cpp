/*
 * A popup text browser that gathers news digests. Each addDigest() appends the project's name in
 * bold and the digest's markdown. It then renders the whole accumulated text again as GitHub
 * markdown without HTML, and puts badge images before the project names. loadResource() serves
 * only the badges stored in m_badges. A clicked link opens only when it uses http or https and has
 * a host, and linkOpened is emitted first.
 */
#include "ui/assistant/NewsDigestView.h"

#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace vesko {

NewsDigestView::NewsDigestView(QWidget *parent)
    : QTextBrowser(parent)
{
    setWindowFlags(Qt::Popup);
    // The browser's own link handling is off, so every click goes through the check below.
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

// For example, "mailto:x" and "https:" without a host are both refused.
bool NewsDigestView::isOpenable(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty();
}

QVariant NewsDigestView::loadResource(int type, const QUrl &name)
{
    // Any other resource returns an empty value, so no other image is ever loaded.
    if (type == QTextDocument::ImageResource && m_badges.contains(name))
        return m_badges.value(name);
    return {};
}

void NewsDigestView::addDigest(const QString &projectName, const QString &markdown, const QImage &badge)
{
    // Images become their alternative text; raw HTML is not read.
    QString safe = markdown;
    // "![alt](target)" becomes "alt".
    safe.replace(QRegularExpression(u"!\\[([^\\]]*)\\]\\([^)]*\\)"_s), u"\\1"_s);
    QString escapedName = projectName;
    // Escaping keeps the name literal inside the bold markers; the block search below still
    // compares against the unescaped name.
    escapedName.replace(u'*', u"\\*"_s).replace(u'_', u"\\_"_s).replace(u'[', u"\\["_s);
    m_markdown += u"**"_s + escapedName + u"**\n\n"_s + safe + u"\n\n"_s;
    QUrl badgeName;
    if (!badge.isNull()) {
        // Our own picture, the only image ever loaded: the digest's own images were removed above.
        badgeName = QUrl(u"vesko-badge:"_s + QString::number(m_badges.size()));
        m_badges.insert(badgeName, badge);
    }
    m_headings.append({projectName, badgeName});
    document()->setMarkdown(m_markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                        | QTextDocument::MarkdownNoHTML));
    // Each project's name, in order, gets its badge before it.
    qsizetype next = 0;
    // setMarkdown replaced the whole document, so every badge is inserted again on each call. The
    // blocks are matched to the names one after another, in the order the digests were added.
    for (QTextBlock block = document()->begin(); block.isValid() && next < m_headings.size(); block = block.next()) {
        if (block.text() != m_headings[next].first)
            continue;
        if (!m_headings[next].second.isEmpty()) {
            QTextCursor cursor(block);
            QTextImageFormat image;
            image.setName(m_headings[next].second.toString());
            image.setWidth(20);
            image.setHeight(20);
            image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            cursor.insertImage(image);
            cursor.insertText(u" "_s);
        }
        ++next;
    }
}

} // namespace vesko
