/*
 * Draws a row of platform tabs, a counter and one text field, and reads every text through the
 * owner's text source instead of keeping its own. setState sets which tabs exist, which tab is
 * drawn as selected and which platform the field edits. It rebuilds the tabs only when the
 * platform list changes and reloads the field only when the shown platform changes, then calls
 * refresh. refresh restyles each tab with its mark, syncs the field with the source and recomputes
 * the counter. Field edits come out as textEdited for the shown platform and tab clicks as
 * tabClicked, so the owner decides what is selected.
 */
#include "ui/composer/VariantEditor.h"

#include "publishing/PublishIssue.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/ComposerStyle.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QColor kRed(0xD7, 0x26, 0x1E);

// A pill-shaped tab painted by hand: the platform symbol, the platform name, and a status symbol
// whenever the mark is not none.
class PlatformTab : public QAbstractButton {
public:
    PlatformTab(SocialPlatform platform, QWidget *parent)
        : QAbstractButton(parent)
        , m_platform(platform)
    {
        setText(displayName(platform));
        setAccessibleName(displayName(platform));
        setObjectName(rawValue(platform));
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(bool selected, VariantEditor::Mark mark)
    {
        // updateGeometry is needed because the mark changes the width that sizeHint returns.
        m_selected = selected;
        m_mark = mark;
        updateGeometry();
        update();
    }
    bool isSelectedTab() const { return m_selected; }
    VariantEditor::Mark mark() const { return m_mark; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(Theme::systemFont(11, QFont::Medium));
        // Width is 9 px padding on each side, a 12 px symbol, a 5 px gap and the text; a mark adds
        // another 5 px gap and a 12 px symbol. For a name 40 px wide with no mark: 18 + 12 + 5 +
        // 40 = 75, returned as 76.
        qreal width = 9 * 2 + 12 + 5 + metrics.horizontalAdvance(text());
        if (m_mark != VariantEditor::Mark::none)
            width += 5 + 12;
        // Height is the larger of the symbol and the line height, plus 10 px. The extra pixel of
        // width absorbs rounding of the fractional text advance.
        return QSize(qCeil(width) + 1, qCeil(std::max<qreal>(12, metrics.height()) + 10));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1 px outline sharp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(themeColor(m_selected ? ColorToken::ink : ColorToken::line), 1));
        p.setBrush(themeColor(m_selected ? ColorToken::ink : ColorToken::canvas));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor content = themeColor(m_selected ? ColorToken::canvas : ColorToken::ink);
        qreal x = 9;
        const int symbol = 12;
        p.drawPixmap(QRect(int(x), (height() - symbol) / 2, symbol, symbol),
                     Symbols::pixmap(symbolName(m_platform), symbol,
                                     m_selected ? themeColor(ColorToken::canvas) : platformTint(m_platform),
                                     devicePixelRatioF()));
        x += symbol + 5;
        const QFont font = Theme::systemFont(11, QFont::Medium);
        p.setFont(font);
        p.setPen(content);
        const qreal w = QFontMetricsF(font).horizontalAdvance(text());
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += w + 5;
        QString markSymbol;
        QColor markTint;
        switch (m_mark) {
        case VariantEditor::Mark::none:
            // With no mark, nothing is drawn after the text.
            return;
        case VariantEditor::Mark::overLimit:
        // overLimit and failed share the same red exclamation symbol.
        case VariantEditor::Mark::failed:
            markSymbol = u"exclamationmark.circle.fill"_s;
            markTint = kRed;
            break;
        case VariantEditor::Mark::published:
            markSymbol = u"checkmark.circle.fill"_s;
            markTint = themeColor(ColorToken::success);
            break;
        case VariantEditor::Mark::publishing:
            markSymbol = u"circle.dashed"_s;
            markTint = content;
            break;
        }
        p.drawPixmap(QRect(int(x), (height() - symbol) / 2, symbol, symbol),
                     Symbols::pixmap(markSymbol, symbol, markTint, devicePixelRatioF()));
    }

private:
    SocialPlatform m_platform;
    bool m_selected = false;
    VariantEditor::Mark m_mark = VariantEditor::Mark::none;
};

} // namespace

VariantEditor::VariantEditor(int minLines, int maxLines, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *tabs = new QWidget(this);
    m_tabRow = new QHBoxLayout(tabs);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(6);
    m_counter = new QLabel(tabs);
    m_counter->setObjectName(u"counter"_s);
    m_counter->setFont(Theme::font(FontToken::appKicker));
    m_tabRow->addStretch(1);
    m_tabRow->addWidget(m_counter);
    layout->addWidget(tabs);

    m_field = new GrowingTextEdit(minLines, maxLines, this);
    m_field->setFont(Theme::font(FontToken::appBody));
    m_fieldFrame = new FieldFrame(m_field, 12, 9, 9, this);
    layout->addWidget(m_fieldFrame);

    // Defaults let the editor work before the owner sets any source: every text is empty and the
    // placeholder names the platform.
    m_textFor = [](SocialPlatform) { return QString(); };
    m_placeholderFor = [](SocialPlatform platform) { return u"Texte pour "_s + displayName(platform); };
    connect(m_field, &GrowingTextEdit::textEdited, this, [this](const QString &text) {
        // Edits made while no platform is shown are dropped; the field is hidden in that state
        // anyway.
        if (m_shown)
            Q_EMIT textEdited(*m_shown, text);
    });
    connect(&Theme::instance(), &Theme::changed, this, &VariantEditor::refresh);
    // Starts with no tabs, with the field and counter hidden.
    setState({}, std::nullopt, std::nullopt);
}

int VariantEditor::countedLength(SocialPlatform platform, const QString &text)
{
    // The text is trimmed at both ends before it is counted, so leading and trailing spaces never
    // count toward the limit.
    return PublishIssue::textLength(platform, text.trimmed());
}

VariantEditor::Mark VariantEditor::markOf(SocialPlatform platform) const
{
    // A mark source, once set, decides every mark. Without one, a tab is marked only when its
    // counted length is over the limit: with a 280 limit, 281 gives overLimit and 280 gives none.
    if (m_markFor)
        return m_markFor(platform);
    return countedLength(platform, m_textFor(platform)) > characterLimit(platform) ? Mark::overLimit : Mark::none;
}

QWidget *VariantEditor::tab(SocialPlatform platform) const
{
    const qsizetype at = m_platforms.indexOf(platform);
    // Tabs share indices with m_platforms; a platform that has no tab gives null.
    return at >= 0 && at < m_tabs.size() ? m_tabs.at(at) : nullptr;
}

void VariantEditor::setState(const QList<SocialPlatform> &platforms, std::optional<SocialPlatform> highlighted,
                             std::optional<SocialPlatform> shown)
{
    // Both comparisons are made before the members are overwritten, so they compare against the
    // previous state.
    const bool tabsChanged = platforms != m_platforms;
    const bool fieldChanged = shown != m_shown;
    m_platforms = platforms;
    m_highlighted = highlighted;
    m_shown = shown;
    if (tabsChanged)
        rebuildTabs();
    m_fieldFrame->setVisible(m_shown.has_value());
    m_counter->setVisible(m_shown.has_value());
    if (fieldChanged && m_shown) {
        // The text is loaded quietly so that loading is not reported as an edit. The undo history
        // is cleared so that undo cannot bring another platform's text into this field.
        m_field->setTextQuietly(m_textFor(*m_shown));
        m_field->setPlaceholderText(m_placeholderFor(*m_shown));
        m_field->document()->clearUndoRedoStacks();
    }
    refresh();
}

void VariantEditor::rebuildTabs()
{
    for (QWidget *tab : std::as_const(m_tabs)) {
        m_tabRow->removeWidget(tab);
        tab->hide();
        // deleteLater instead of delete, because a click on this very tab can be what led here;
        // hide takes it off screen at once.
        tab->deleteLater();
    }
    m_tabs.clear();
    int at = 0;
    for (SocialPlatform platform : std::as_const(m_platforms)) {
        // Tabs are parented to the row that also holds the counter. Inserting at increasing
        // indices keeps them in platform order, ahead of the stretch and the counter.
        auto *tab = new PlatformTab(platform, m_counter->parentWidget());
        connect(tab, &QAbstractButton::clicked, this, [this, platform] { Q_EMIT tabClicked(platform); });
        m_tabRow->insertWidget(at++, tab);
        m_tabs.append(tab);
    }
}

void VariantEditor::refresh()
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const SocialPlatform platform = m_platforms.at(i);
        // rebuildTabs builds m_tabs and m_platforms together, so index i names the same platform
        // in both.
        static_cast<PlatformTab *>(m_tabs.at(i))->setLook(m_highlighted == platform, markOf(platform));
    }
    if (!m_shown)
        return;
    const QString text = m_textFor(*m_shown);
    // The field is rewritten only when the source holds a different text, so the cursor is not
    // reset while the owner stores each edit as it is typed.
    if (m_field->toPlainText() != text)
        m_field->setTextQuietly(text);
    const int count = countedLength(*m_shown, text);
    const int limit = characterLimit(*m_shown);
    // Over only when strictly greater: 280/280 stays muted and 281/280 turns red.
    m_over = count > limit;
    m_counter->setText(QString::number(count) + u"/"_s + QString::number(limit));
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::WindowText, m_over ? kRed : themeColor(ColorToken::inkMuted));
    m_counter->setPalette(palette);
}

QString VariantEditor::counterText() const
{
    return m_counter->text();
}

} // namespace vesko
