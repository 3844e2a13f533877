/*
 * Turns a sent request into a flow of widgets. keptEntities() runs the extractor against the given
 * projects and drops every entity whose key is ignored. pieces() cuts the text into word pieces
 * and entity pieces. The constructor makes a plain label for each word and a chip for each entity,
 * all in a FlowLayout. The pieces are kept in m_pieces for shownPieces(). toString() gives a
 * readable form of one piece and returns a qstrdup copy that the caller frees with delete[], as
 * QTest does.
 */
#include "ui/assistant/InlinePromptText.h"

#include "assistant/PromptEntityExtractor.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/common/FlowLayout.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace vesko {

InlinePromptText::InlinePromptText(const QString &text, const QList<PromptBadgeProject> &projects,
                                   const QSet<QString> &ignored, const QDateTime &now, const CalendarContext &calendar,
                                   QWidget *parent)
    : QWidget(parent)
{
    const QList<PromptEntity> kept = keptEntities(text, projects, ignored, now, calendar);
    m_pieces = pieces(text, kept);
    auto *flow = new FlowLayout(0, this);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Piece &piece : std::as_const(m_pieces)) {
        if (piece.kind == Piece::Kind::word) {
            // A trailing line feed is removed from the label's text. A trailing space stays in it
            // and keeps the words apart.
            auto *label = new QLabel(piece.word.endsWith(u'\n') ? piece.word.chopped(1) : piece.word, this);
            label->setFont(Theme::systemFont(15));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, themeColor(ColorToken::canvas));
            label->setPalette(palette);
            label->setContentsMargins(0, 3, 0, 3);
            label->setTextFormat(Qt::PlainText);
            flow->addWidget(label);
        } else {
            // The holder is the chip's size plus 4×2 pixels, and the chip sits at (2, 1): 2 pixels
            // on each side and 1 above and below.
            auto *holder = new QWidget(this);
            // piece.entity is an index into kept, the same list pieces() was given, so it is
            // always in range.
            auto *chip = new PromptEntityChip(kept[piece.entity], projects, false, true, {}, holder);
            holder->setFixedSize(chip->sizeHint() + QSize(4, 2));
            chip->move(2, 1);
            chip->resize(chip->sizeHint());
            flow->addWidget(holder);
        }
    }
    setMaximumWidth(maximumWidth);
}

QList<PromptEntity> InlinePromptText::keptEntities(const QString &text, const QList<PromptBadgeProject> &projects,
                                                   const QSet<QString> &ignored, const QDateTime &now,
                                                   const CalendarContext &calendar)
{
    // The extractor only needs each project's identifier and name.
    QList<PromptProjectRef> refs;
    for (const PromptBadgeProject &project : projects)
        refs.append({project.id, project.name});
    QList<PromptEntity> kept;
    for (PromptEntity &entity : PromptEntityExtractor::extract(text, refs, now, calendar)) {
        if (!ignored.contains(entity.key()))
            kept.append(std::move(entity));
    }
    return kept;
}

void InlinePromptText::appendWords(const QString &text, qsizetype from, qsizetype to, QList<Piece> &pieces)
{
    // An empty or reversed range adds nothing.
    if (to - from < 1)
        return;
    const QString stretch = text.mid(from, to - from);
    // The text is walked by graphemes, so an accented letter or a multi-code-point emoji always
    // stays whole inside a word.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch);
    QString word;
    qsizetype start = 0;
    // toNextBoundary() returns -1 when no boundary is left, which ends the loop. The separator
    // stays at the end of its word: "ab c" gives "ab " and "c", and "a  b" gives "a ", " " and
    // "b".
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QString grapheme = stretch.mid(start, end - start);
        start = end;
        word += grapheme;
        if (grapheme == u" "_s || grapheme == u"\n"_s) {
            pieces.append(Piece::ofWord(word));
            word.clear();
        }
    }
    if (!word.isEmpty())
        pieces.append(Piece::ofWord(word));
}

QList<InlinePromptText::Piece> InlinePromptText::pieces(const QString &text, const QList<PromptEntity> &entities)
{
    QList<Piece> out;
    qsizetype cursor = 0;
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const TextRange &range = entities[i].range;
        // An entity that starts before the cursor overlaps an earlier one, and one that runs past
        // the text's end is out of range; both are skipped. With ranges [0,5) and [3,8), only the
        // first becomes a piece. A skipped entity's index simply never appears.
        if (range.location < cursor || range.end() > text.size())
            continue;
        appendWords(text, cursor, range.location, out);
        out.append(Piece::ofEntity(int(i)));
        cursor = range.end();
    }
    // The text after the last entity, or all of it when there are no entities.
    appendWords(text, cursor, text.size(), out);
    return out;
}

char *toString(const InlinePromptText::Piece &piece)
{
    const QString text = piece.kind == InlinePromptText::Piece::Kind::word
                             ? u"word \""_s + piece.word + u'"'
                             : u"entity "_s + QString::number(piece.entity);
    return qstrdup(text.toUtf8().constData());
}

} // namespace vesko
