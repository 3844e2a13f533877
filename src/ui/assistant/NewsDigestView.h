#pragma once
// The day's news digests in a popup: per project its name and its digest read as Markdown. Digests are web
// research: only emphasis and links are rendered, no image or other resource is ever loaded, and a click opens
// only http and https links, in the browser.
#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QUrl>

#include <utility>

namespace vesko {

class NewsDigestView : public QTextBrowser {
    Q_OBJECT
public:
    explicit NewsDigestView(QWidget *parent = nullptr);

    // A digest under its project's name, with the project's badge before the name when one is given.
    void addDigest(const QString &projectName, const QString &markdown, const QImage &badge = QImage());
    // Whether a click on this link may open it.
    static bool isOpenable(const QUrl &url);
    QVariant loadResource(int type, const QUrl &name) override;

Q_SIGNALS:
    void linkOpened(const QUrl &url);

private:
    QString m_markdown;
    QHash<QUrl, QImage> m_badges;
    QList<std::pair<QString, QUrl>> m_headings; // each digest's project name and badge (empty: none)
};

} // namespace vesko
