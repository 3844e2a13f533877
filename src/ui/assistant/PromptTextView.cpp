/*
 * A QTextEdit for the assistant's prompt that turns project mentions into inline object badges,
 * draws capsules behind the other entities the extractor finds, underlines unknown words and
 * reports the text, the partial word, the entities and the height to a PromptEditorController.
 * Each text change runs badgeProjectMentions, then restyleBadges, then syncController. Caret moves
 * and layout size changes schedule a deferred sync, which a key of revision, caret and height
 * skips when nothing changed. Edits the view makes itself set m_refreshing, so the textChanged
 * they cause is ignored. A badge is one U+FFFC character carrying a project id property, and the
 * flattened text puts the project's name in its place.
 */
#include "ui/assistant/PromptTextView.h"

#include "assistant/PromptEntityExtractor.h"
#include "ui/assistant/ProjectBadgeObject.h"
#include "ui/assistant/PromptBadges.h"
#include "ui/assistant/PromptSpellChecker.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A project badge is this character plus a projectID property; one without the property is dropped
// from flattened text.
constexpr QChar kBadgeChar = QChar::ObjectReplacementCharacter;

bool isProjectBadge(QChar c, const QTextCharFormat &format)
{
    return c == kBadgeChar && format.hasProperty(PromptFormat::projectID);
}

// Calls function with the document position, character and format of every character, then a
// synthetic '\n' at the position of each block separator except the last block's, so the positions
// match the document's own.
template <typename Function>
void forEachCharacter(const QTextDocument &document, Function function)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QString text = fragment.text();
            const QTextCharFormat format = fragment.charFormat();
            for (qsizetype i = 0; i < text.size(); ++i)
                function(fragment.position() + int(i), text[i], format);
        }
        if (block.next().isValid())
            function(block.position() + block.length() - 1, QChar(u'\n'), QTextCharFormat());
    }
}

} // namespace

PromptTextView::PromptTextView(PromptEditorController *controller, QWidget *parent)
    : QTextEdit(parent)
    , m_controller(controller)
    , m_badgeObject(new ProjectBadgeObject(this))
    // The extractor reads only the instant: in UTC it costs no look at the system's time zone on every key.
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
    , m_calendar(CalendarContext::current())
    , m_spellChecker(&PromptSpellChecker::shared())
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDefaultFont(Theme::systemFont(fontSize));
    document()->setDocumentMargin(3);
    // Characters whose object type is projectBadgeObject are sized and drawn by m_badgeObject.
    document()->documentLayout()->registerHandler(PromptFormat::projectBadgeObject, m_badgeObject);

    connect(this, &QTextEdit::textChanged, this, &PromptTextView::handleTextChange);
    // A caret move is reported once the event is handled: during an edit it comes before the text's own change,
    // whose report (after the badges are restyled) then covers it.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_refreshing)
            scheduleSync();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PromptTextView::scheduleSync);
    connect(&Theme::instance(), &Theme::changed, this, &PromptTextView::rebuild);
    if (m_controller) {
        m_controller->setTextView(this);
        // This is the class's own setPlainText, so the controller's text is badged, styled and
        // reported once here.
        setPlainText(m_controller->text());
    }
}

PromptTextView::~PromptTextView()
{
    // The controller's view is cleared only if it still points here, so a view registered after
    // this one is kept.
    if (m_controller && m_controller->textView() == this)
        m_controller->setTextView(nullptr);
}

void PromptTextView::setClock(std::function<QDateTime()> now, CalendarContext calendar)
{
    m_now = std::move(now);
    m_calendar = std::move(calendar);
    // Forces the next sync to run even if revision, caret and height are unchanged, since the
    // entities depend on the clock.
    m_syncStale = true;
}

void PromptTextView::setSpellChecker(PromptSpellChecker *checker)
{
    m_spellChecker = checker;
    // restyleBadges runs findMisspelled, so the underlines follow the new checker at once.
    restyleBadges();
}

// Words outside every badge, except the one being typed at the caret, that the dictionary does not know.
void PromptTextView::findMisspelled(const QString &text)
{
    m_misspelled.clear();
    if (m_spellChecker == nullptr || !m_spellChecker->hasDictionary())
        return;
    const int caret = textCursor().position();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    // Each pair of consecutive boundaries is one segment; only a segment whose end boundary closes
    // a word is checked, so spaces and punctuation are passed over.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const qsizetype from = start;
        start = end;
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem))
            continue;
        const QString word = text.mid(from, end - from);
        // A word the caret touches, even at its edge, is the one being typed: with "bonj" at 0..4
        // and the caret at 4, it is skipped.
        if (word.contains(kBadgeChar) || (caret >= from && caret <= end))
            continue;
        bool inBadge = false;
        for (const Badge &badge : std::as_const(m_badges))
            inBadge = inBadge || (from < badge.start + badge.length && badge.start < end);
        if (!inBadge && !m_spellChecker->isCorrect(word))
            m_misspelled.append({int(from), int(end - from)});
    }
}

QTextCharFormat PromptTextView::baseFormat() const
{
    // An empty format, so text typed next to a badge or a styled run takes none of its properties.
    return QTextCharFormat();
}

QTextCharFormat PromptTextView::badgeFormat(const PromptBadgeProject &project) const
{
    QTextCharFormat format;
    // The character becomes an inline object drawn by the handler registered in the constructor;
    // the id tells it which project.
    format.setObjectType(PromptFormat::projectBadgeObject);
    format.setProperty(PromptFormat::projectID, project.id);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

QList<PromptProjectRef> PromptTextView::projectRefs() const
{
    // Id and name pairs for the extractor; without a controller the list is empty, so no project
    // is recognised.
    QList<PromptProjectRef> refs;
    if (!m_controller)
        return refs;
    for (const PromptBadgeProject &project : m_controller->projects())
        refs.append({project.id, project.name});
    return refs;
}

QString PromptTextView::storageText() const
{
    // toRawText keeps the badge characters and the block separators, so its positions match the
    // document's; each separator becomes '\n' one for one, which keeps the length.
    QString text = document()->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

QString PromptTextView::flattened(int from, int to) const
{
    QString out;
    // Characters in [from, to): a badge becomes its project's name, or nothing if the controller
    // no longer lists it, and a stray object character is dropped, so the result is not
    // index-aligned with the document.
    forEachCharacter(*document(), [&](int position, QChar c, const QTextCharFormat &format) {
        if (position < from || position >= to)
            return;
        if (isProjectBadge(c, format)) {
            const PromptBadgeProject *project = m_controller ? m_controller->project(
                                                    format.stringProperty(PromptFormat::projectID))
                                                             : nullptr;
            if (project != nullptr)
                out += project->name;
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += u'\n';
        } else if (c != kBadgeChar) {
            out += c;
        }
    });
    return out;
}

QString PromptTextView::flattenedText() const
{
    // forEachCharacter never reports the final separator, so characterCount as the end covers the
    // whole text.
    return flattened(0, document()->characterCount());
}

std::pair<int, int> PromptTextView::partialWordRange() const
{
    // The run just before the caret, back to a space, a surrogate or a badge: with "voir proj" and
    // the caret at 9 it gives {5, 4}; a caret at 0 gives {0, 0}.
    const int caret = textCursor().position();
    if (caret <= 0)
        return {caret, 0};
    const QString text = storageText();
    // Clamped so that a caret past the text's end cannot index beyond it.
    int start = std::min<int>(caret, int(text.size()));
    while (start > 0) {
        const QChar unit = text[start - 1];
        if (unit.isSurrogate() || unit.isSpace() || unit == kBadgeChar)
            break;
        --start;
    }
    return {start, caret - start};
}

void PromptTextView::syncController()
{
    if (!m_controller)
        return;
    const qreal used = document()->documentLayout()->documentSize().height();
    // Nothing the controller hears of changed since the last report (a caret report after the edit's own, the
    // layout's deferred one): the text, the badges and the ignored entities change only with a new revision or a
    // restyle.
    const SyncKey key{document()->revision(), textCursor().position(), used};
    if (!m_syncStale && key == m_lastSync)
        return;
    m_syncStale = false;
    m_lastSync = key;
    const QString text = flattenedText();
    const auto [start, length] = partialWordRange();
    // Taken from the storage text, whose positions match the caret's, not from the flattened text
    // where names replace badges; a leading '@' is removed, so "@pro" is reported as "pro".
    QString partial = storageText().mid(start, length);
    if (partial.startsWith(u'@'))
        partial.remove(0, 1);
    QList<PromptEntity> entities;
    const QSet<QString> &ignored = m_controller->ignored();
    // Entities whose key the controller ignores are not reported.
    for (PromptEntity &entity : PromptEntityExtractor::extract(text, projectRefs(), m_now(), m_calendar)) {
        if (!ignored.contains(entity.key()))
            entities.append(std::move(entity));
    }
    // The document height rounded up, never below the controller's minimum.
    const qreal height = std::max(PromptEditorController::minimumHeight, std::ceil(used));
    m_controller->apply(text, partial, entities, height);
}

void PromptTextView::scheduleSync()
{
    // Any number of requests before the event loop runs give a single sync.
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    // A zero-delay timer with this view as context, so the sync runs after the current event and
    // is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        syncController();
    });
}

void PromptTextView::handleTextChange()
{
    // Edits made by badgeProjectMentions, revertProjectBadges, rebuild and restyleBadges set
    // m_refreshing and land here without effect.
    if (m_refreshing)
        return;
    // Badges come first so the restyle and the report see them; true keeps a mention ending at the
    // caret as text, so a name being typed can still grow.
    badgeProjectMentions(true);
    restyleBadges();
    syncController();
}

void PromptTextView::setPlainText(const QString &text)
{
    QString clean = text;
    // Incoming badge characters would carry no project id, so they are removed; the mentions are
    // badged again below from the names.
    clean.remove(kBadgeChar);
    // With m_refreshing set, loading the text triggers no handleTextChange, so the steps below run
    // once in their own order.
    m_refreshing = true;
    QTextEdit::setPlainText(clean);
    m_refreshing = false;
    badgeProjectMentions(false);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    restyleBadges();
    // Neither the loaded text nor its badging can be undone.
    document()->clearUndoRedoStacks();
    setCurrentCharFormat(baseFormat());
    syncController();
}

// The selection, widened to the partial word when asked, becomes one badge and a space in a single
// undo step: with "voir pro" and the caret at 8 the range 5..8 turns into a badge at 5 and a space
// at 6, and the caret goes to 7.
void PromptTextView::insertProject(const PromptBadgeProject &project, bool replacingPartialWord)
{
    QTextCursor cursor = textCursor();
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (replacingPartialWord) {
        const auto [wordStart, wordLength] = partialWordRange();
        if (wordLength > 0) {
            start = std::min(start, wordStart);
            end = std::max(end, wordStart + wordLength);
        }
    }
    // When read-only nothing is inserted, but the format reset, the restyle and the report still
    // run.
    if (!isReadOnly()) {
        QTextCursor edit(document());
        edit.beginEditBlock();
        edit.setPosition(start);
        edit.setPosition(end, QTextCursor::KeepAnchor);
        edit.insertText(QString(kBadgeChar), badgeFormat(project));
        edit.insertText(u" "_s, baseFormat());
        edit.endEditBlock();
        QTextCursor caret = textCursor();
        // characterCount() - 1 is the last valid caret position.
        caret.setPosition(std::min(start + 2, document()->characterCount() - 1));
        setTextCursor(caret);
    }
    setCurrentCharFormat(baseFormat());
    restyleBadges();
    syncController();
}

void PromptTextView::badgeProjectMentions(bool spareMentionAtCaret)
{
    if (!m_controller || m_controller->projects().isEmpty())
        return;
    const int caret = textCursor().position();
    QList<std::pair<PromptEntity, const PromptBadgeProject *>> kept;
    const QSet<QString> &ignored = m_controller->ignored();
    // Only entities with a project id that the controller lists and does not ignore are badged.
    for (const PromptEntity &entity :
         PromptEntityExtractor::extractProjects(storageText(), projectRefs(), m_now(), m_calendar)) {
        if (!entity.projectID || ignored.contains(entity.key()))
            continue;
        const PromptBadgeProject *project = m_controller->project(*entity.projectID);
        if (project == nullptr || (spareMentionAtCaret && entity.range.end() == caret))
            continue;
        kept.append({entity, project});
    }
    if (kept.isEmpty())
        return;
    m_refreshing = true;
    QTextCursor edit(document());
    edit.beginEditBlock();
    // Kept entries are replaced last first, so that, for ranges in text order, a name shrinking to
    // one character leaves the positions of the ones before it valid.
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        edit.setPosition(int(it->first.range.location));
        edit.setPosition(int(it->first.range.end()), QTextCursor::KeepAnchor);
        edit.insertText(QString(kBadgeChar), badgeFormat(*it->second));
    }
    edit.endEditBlock();
    m_refreshing = false;
}

void PromptTextView::revertProjectBadges(const std::optional<QString> &projectID)
{
    // Without an id, a controller or a listed project, nothing is reverted.
    if (!projectID || !m_controller)
        return;
    const PromptBadgeProject *project = m_controller->project(*projectID);
    if (project == nullptr)
        return;
    QList<int> positions;
    forEachCharacter(*document(), [&](int position, QChar c, const QTextCharFormat &format) {
        if (isProjectBadge(c, format) && format.stringProperty(PromptFormat::projectID) == *projectID)
            positions.append(position);
    });
    if (positions.isEmpty())
        return;
    const QString name = project->name;
    m_refreshing = true;
    QTextCursor edit(document());
    edit.beginEditBlock();
    // forEachCharacter reports positions in ascending order; going backwards, each badge growing
    // into the name leaves the earlier positions valid.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        edit.setPosition(*it);
        edit.setPosition(*it + 1, QTextCursor::KeepAnchor);
        edit.insertText(name, baseFormat());
    }
    edit.endEditBlock();
    m_refreshing = false;
}

void PromptTextView::restyleBadges()
{
    // Styling lives in layout format ranges, not in the document's character formats, so it
    // touches neither the text nor the undo history.
    if (!m_controller)
        return;
    m_refreshing = true;
    const QString text = storageText();
    const QSet<QString> &ignored = m_controller->ignored();
    m_badges.clear();
    // Projects are badges, not styled runs: no project refs are passed and any project entity is
    // dropped, as are empty ranges and ranges past the text's end.
    for (const PromptEntity &entity : PromptEntityExtractor::extract(text, {}, m_now(), m_calendar)) {
        if (entity.kind == PromptEntity::Kind::project || ignored.contains(entity.key()) || entity.range.length < 1
            || entity.range.end() > text.size())
            continue;
        m_badges.append({int(entity.range.location), int(entity.range.length), entity});
    }

    QTextCharFormat badgeText;
    badgeText.setFontWeight(QFont::DemiBold);
    QSet<int> indented;
    QHash<int, QList<QTextLayout::FormatRange>> formats;
    findMisspelled(text);
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(QColor(0xE5, 0x48, 0x4D));
    for (const auto &[start, length] : std::as_const(m_misspelled)) {
        // Misspelled ranges are made block-local and grouped by the position of their block.
        const QTextBlock block = document()->findBlock(start);
        if (block.isValid())
            formats[block.position()].append({start - block.position(), length, misspelled});
    }
    for (const Badge &badge : std::as_const(m_badges)) {
        const QTextBlock block = document()->findBlock(badge.start);
        if (!block.isValid())
            continue;
        const int local = badge.start - block.position();
        // Clipped to the block's text, without its separator: a badge at local 3 with length 10 in
        // a block of length 8 is styled over min(10, 8 - 1 - 3) = 4 characters.
        const int length = std::min(badge.length, block.length() - 1 - local);
        if (length < 1)
            continue;
        QList<QTextLayout::FormatRange> &ranges = formats[block.position()];
        ranges.append({local, length, badgeText});
        // The last character gets trailingRoom letter spacing for the capsule's right end, and the
        // character before the badge gets symbolRoom for the symbol; a badge at the block's start
        // has no such character, so its block gets an indent instead.
        QTextCharFormat trailing = badgeText;
        trailing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        trailing.setFontLetterSpacing(trailingRoom);
        ranges.append({local + length - 1, 1, trailing});
        if (local == 0) {
            indented.insert(block.position());
        } else {
            QTextCharFormat before;
            before.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            before.setFontLetterSpacing(symbolRoom);
            ranges.append({local - 1, 1, before});
        }
    }
    // Only blocks whose styling changed are laid out again: a keystroke that moves no badge costs no extra layout.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        // A layout keeps its shaped glyphs: otherwise the paint, the caret and every capsule edge (cursorToX)
        // shape the whole line again.
        if (layout != nullptr && !layout->cacheEnabled())
            layout->setCacheEnabled(true);
        const QList<QTextLayout::FormatRange> wanted = formats.value(block.position());
        if (layout == nullptr || layout->formats() == wanted)
            continue;
        // markContentsDirty makes the document lay out this block again with its new formats.
        layout->setFormats(wanted);
        document()->markContentsDirty(block.position(), block.length());
    }
    applyIndents(indented);
    // Badges and misspellings are not part of the sync key, so the next sync must run.
    m_syncStale = true;
    m_refreshing = false;
    if (!textCursor().hasSelection())
        setCurrentCharFormat(baseFormat());
    viewport()->update();
}

// The room for a symbol at the start of a paragraph is a first-line indent, which only a block format gives.
// It is folded into the edit that caused it, so it never stands as an undo step of its own.
void PromptTextView::applyIndents(const QSet<int> &blockPositions)
{
    QList<QTextBlock> changed;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const qreal wanted = blockPositions.contains(block.position()) ? symbolRoom : 0;
        // Both sides are shifted by 1 because qFuzzyCompare cannot compare a value with 0.
        if (!qFuzzyCompare(block.blockFormat().textIndent() + 1, wanted + 1))
            changed.append(block);
    }
    if (changed.isEmpty())
        return;
    // With an undo step present, the indent joins it so that undoing the edit also undoes its
    // indent; without one, the indent is made and the stacks are cleared.
    const bool hadUndo = document()->availableUndoSteps() > 0;
    QTextCursor edit(document());
    if (hadUndo)
        edit.joinPreviousEditBlock();
    else
        edit.beginEditBlock();
    for (const QTextBlock &block : std::as_const(changed)) {
        edit.setPosition(block.position());
        QTextBlockFormat format = block.blockFormat();
        format.setTextIndent(blockPositions.contains(block.position()) ? symbolRoom : 0);
        edit.setBlockFormat(format);
    }
    edit.endEditBlock();
    if (!hadUndo)
        document()->clearUndoRedoStacks();
}

bool PromptTextView::hasSymbolIndent(int blockPosition) const
{
    const QTextBlock block = document()->findBlock(blockPosition);
    // True when the block's first-line indent is at least symbolRoom.
    return block.isValid() && block.blockFormat().textIndent() >= symbolRoom;
}

void PromptTextView::rebuild()
{
    // An empty document holds no badges to check; only the report is renewed.
    if (document()->isEmpty()) {
        syncController();
        return;
    }
    QList<int> orphans;
    // Badges whose project the controller no longer lists, or all badges when there is no
    // controller, are removed.
    forEachCharacter(*document(), [&](int position, QChar c, const QTextCharFormat &format) {
        if (isProjectBadge(c, format)
            && (!m_controller || !m_controller->project(format.stringProperty(PromptFormat::projectID))))
            orphans.append(position);
    });
    const int stepsBefore = document()->availableUndoSteps();
    if (!orphans.isEmpty()) {
        m_refreshing = true;
        QTextCursor edit(document());
        edit.beginEditBlock();
        // Removed last first, so that the ascending positions before each one stay valid.
        for (auto it = orphans.crbegin(); it != orphans.crend(); ++it) {
            edit.setPosition(*it);
            edit.setPosition(*it + 1, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        edit.endEditBlock();
        m_refreshing = false;
    }
    badgeProjectMentions(false);
    // If the removals or the badging added undo steps, the whole history is cleared.
    if (document()->availableUndoSteps() != stepsBefore)
        document()->clearUndoRedoStacks();
    restyleBadges();
    syncController();
}

QList<PromptTextView::Capsule> PromptTextView::capsules() const
{
    // One viewport rectangle per line a styled badge spans, measured on the laid-out lines with
    // cursorToX and moved by the scroll offset.
    QList<Capsule> out;
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const Badge &badge : m_badges) {
        const QTextBlock block = document()->findBlock(badge.start);
        const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
        if (layout == nullptr)
            continue;
        const QPointF origin = document()->documentLayout()->blockBoundingRect(block).topLeft() - scroll;
        const int localStart = badge.start - block.position();
        const int localEnd = std::min(localStart + badge.length, block.length() - 1);
        QList<QRectF> rects;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int from = std::max(localStart, line.textStart());
            const int to = std::min(localEnd, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const qreal x1 = line.cursorToX(from);
            const qreal x2 = line.cursorToX(to);
            rects.append(QRectF(x1, line.y(), x2 - x1, line.height()));
        }
        const QColor color = badgeColor(badge.entity);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QRectF &r = rects[i];
            const bool roomy = i == 0 && r.left() >= symbolRoom;
            // The first piece reaches 23 to the left when it starts at least symbolRoom into the
            // line, room for the 17-wide circle at 3, and otherwise 3; the right edge reaches 3
            // further when the badge goes on to another line and stops 5 short on the last piece.
            // A lone roomy piece from 40 to 100 gives a box from 17 to 95.
            const qreal extension = i > 0 ? 3 : (roomy ? 23 : 3);
            const qreal right = r.right() + (i + 1 < rects.size() ? 3 : -5);
            const qreal left = r.left() - extension;
            // The box is inset by 1.5 at the top and at the bottom.
            QRectF box(left, r.top() + 1.5, right - left, r.height() - 3);
            box.translate(origin);
            out.append({box, color, roomy ? badgeSymbol(badge.entity) : QString()});
        }
    }
    return out;
}

void PromptTextView::paintEvent(QPaintEvent *event)
{
    {
        // The painter is scoped so that it ends before QTextEdit paints the text on the same
        // viewport, over the capsules.
        QPainter painter(viewport());
        const qreal ratio = devicePixelRatioF();
        for (const Capsule &capsule : capsules()) {
            // Sprites are keyed by the colour, alpha included, and the symbol.
            const QString key = capsule.color.name(QColor::HexArgb) + u'|' + capsule.symbol;
            m_capsuleSprites.paint(painter, capsule.rect, key, [&](QPainter &into, const QRectF &rect) {
                into.setRenderHint(QPainter::Antialiasing);
                const qreal radius = rect.height() / 2;
                into.setPen(QPen(withOpacity(capsule.color, 0.38), 1));
                into.setBrush(withOpacity(capsule.color, 0.13));
                into.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
                if (capsule.symbol.isEmpty())
                    return;
                // A 17-wide circle 3 from the capsule's left, centred vertically, with the
                // 10-pixel symbol centred in it at the device pixel ratio.
                const QRectF circle(rect.left() + 3, rect.center().y() - 8.5, 17, 17);
                into.setPen(Qt::NoPen);
                into.setBrush(withOpacity(capsule.color, 0.2));
                into.drawEllipse(circle);
                const int side = 10;
                const QPixmap symbol = Symbols::pixmap(capsule.symbol, side, capsule.color, ratio);
                into.drawPixmap(QPointF(circle.center().x() - side / 2.0, circle.center().y() - side / 2.0), symbol);
            });
        }
    }
    QTextEdit::paintEvent(event);
}

void PromptTextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_controller) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // While suggestions are shown, Return, Tab, Up and Down act on them instead of the text.
    const bool suggestions = m_controller->suggestionsVisible;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // Shift+Return inserts a line break in the base format; when read-only it is swallowed.
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!isReadOnly()) {
                setCurrentCharFormat(baseFormat());
                textCursor().insertText(u"\n"_s, baseFormat());
            }
            return;
        }
        // Copied first: the callback may install new callbacks on the controller.
        const auto action = suggestions ? m_controller->onAcceptSuggestion : m_controller->onSubmit;
        action();
        return;
    }
    if (key == Qt::Key_Tab && suggestions) {
        event->accept();
        const auto action = m_controller->onAcceptSuggestion;
        action();
        return;
    }
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && suggestions) {
        event->accept();
        const auto action = m_controller->onMoveSelection;
        // Down moves the selection by +1, Up by -1.
        action(key == Qt::Key_Down ? 1 : -1);
        return;
    }
    // Reset before Qt inserts the key's text, so it takes no badge or styling format.
    if (!textCursor().hasSelection())
        setCurrentCharFormat(baseFormat());
    QTextEdit::keyPressEvent(event);
}

bool PromptTextView::focusNextPrevChild(bool next)
{
    if (next && m_controller && m_controller->suggestionsVisible)
        return false; // the Tab key then reaches keyPressEvent
    return QTextEdit::focusNextPrevChild(next);
}

void PromptTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    if (m_controller)
        m_controller->setFocused(true);
}

void PromptTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    if (m_controller)
        m_controller->setFocused(false);
}

bool PromptTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Any source with text is accepted; its rich content is never used.
    return source != nullptr && source->hasText();
}

void PromptTextView::insertFromMimeData(const QMimeData *source)
{
    if (source == nullptr || !source->hasText() || isReadOnly())
        return;
    QString text = source->text();
    // Badge characters are stripped since they would carry no project id; the insert fires
    // textChanged, which badges the pasted names again.
    text.remove(kBadgeChar);
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    QTextCursor cursor = textCursor();
    cursor.insertText(text, baseFormat());
    setTextCursor(cursor);
}

QMimeData *PromptTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const QTextCursor cursor = textCursor();
    // The selection is flattened, so badges are copied as their project names.
    data->setText(flattened(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace vesko
