#pragma once
// Per-platform text editing: a row of platform tabs (with a mark per tab), the selected platform's counter against
// its limit, and one growing field for the selected platform's text. It keeps no texts of its own: it reads them
// through `textFor` and reports edits with textEdited(); the owner decides where they go (the composer's texts, a
// post's variants). The counter and the over-limit mark count the length the pre-flight check and the publication
// count (X: its weighted length), on the text trimmed at both ends.
#include "model/SocialPlatform.h"

#include <QWidget>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class GrowingTextEdit;

class VariantEditor : public QWidget {
    Q_OBJECT
public:
    enum class Mark { none, overLimit, publishing, published, failed };
    using TextSource = std::function<QString(SocialPlatform)>;
    using MarkSource = std::function<Mark(SocialPlatform)>;
    using PlaceholderSource = std::function<QString(SocialPlatform)>;

    VariantEditor(int minLines, int maxLines, QWidget *parent = nullptr);

    void setTextSource(TextSource source) { m_textFor = std::move(source); }
    // Without a source a tab is marked when its text is over the limit.
    void setMarkSource(MarkSource source) { m_markFor = std::move(source); }
    void setPlaceholderSource(PlaceholderSource source) { m_placeholderFor = std::move(source); }

    // `highlighted`: the tab drawn as selected; `shown`: the platform whose text the field edits (none: no field,
    // no counter).
    void setState(const QList<SocialPlatform> &platforms, std::optional<SocialPlatform> highlighted,
                  std::optional<SocialPlatform> shown);
    // Re-reads the texts: counter, marks, and the field unless it holds the text already.
    void refresh();

    QList<SocialPlatform> platforms() const { return m_platforms; }
    std::optional<SocialPlatform> shown() const { return m_shown; }
    GrowingTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QWidget *tab(SocialPlatform platform) const;
    Mark markOf(SocialPlatform platform) const;
    // "12/280" and whether it is drawn red.
    QString counterText() const;
    bool counterIsOver() const { return m_over; }

    static int countedLength(SocialPlatform platform, const QString &text);

Q_SIGNALS:
    void tabClicked(SocialPlatform platform);
    void textEdited(SocialPlatform platform, const QString &text);

private:
    void rebuildTabs();

    QHBoxLayout *m_tabRow;
    QLabel *m_counter;
    GrowingTextEdit *m_field;
    QWidget *m_fieldFrame;
    QList<QWidget *> m_tabs;
    QList<SocialPlatform> m_platforms;
    std::optional<SocialPlatform> m_highlighted;
    std::optional<SocialPlatform> m_shown;
    TextSource m_textFor;
    MarkSource m_markFor;
    PlaceholderSource m_placeholderFor;
    bool m_over = false;
};

} // namespace vesko
