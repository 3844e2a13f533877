#pragma once
// A sent request inside the user's bubble: the text read again by the entity extractor, the words as plain text
// and each recognised entity (not dismissed before sending) replaced in place by a full-size chip; the pieces
// flow in lines at most 560 pixels wide. Built once from its inputs; main thread only.
#include "assistant/CalendarContext.h"
#include "assistant/PromptEntity.h"
#include "ui/assistant/PromptEditorController.h"

#include <QSet>
#include <QWidget>

namespace vesko {

class InlinePromptText : public QWidget {
    Q_OBJECT
public:
    struct Piece {
        enum class Kind { word, entity };
        Kind kind = Kind::word;
        QString word;   // a word piece: the text with the space or line feed that followed it
        int entity = 0; // an entity piece: its index among the kept entities

        static Piece ofWord(QString text) { return {Kind::word, std::move(text), 0}; }
        static Piece ofEntity(int index) { return {Kind::entity, {}, index}; }
        friend bool operator==(const Piece &, const Piece &) = default;
    };

    static constexpr int maximumWidth = 560;

    InlinePromptText(const QString &text, const QList<PromptBadgeProject> &projects, const QSet<QString> &ignored,
                     const QDateTime &now, const CalendarContext &calendar, QWidget *parent = nullptr);

    // The entities of `text` whose key is not in `ignored`, in order.
    static QList<PromptEntity> keptEntities(const QString &text, const QList<PromptBadgeProject> &projects,
                                            const QSet<QString> &ignored, const QDateTime &now,
                                            const CalendarContext &calendar);
    // Cuts the text around the entities (ascending; one that starts inside an earlier one is skipped).
    static QList<Piece> pieces(const QString &text, const QList<PromptEntity> &entities);
    // Appends the words of text[from, to): each grapheme joins the current word, a space or line feed ends it.
    static void appendWords(const QString &text, qsizetype from, qsizetype to, QList<Piece> &pieces);

    const QList<Piece> &shownPieces() const { return m_pieces; }

private:
    QList<Piece> m_pieces;
};

char *toString(const InlinePromptText::Piece &piece);

} // namespace vesko
