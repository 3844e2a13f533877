#pragma once
// The text field of the assistant prompt: ordinary text mixed with project badges (one U+FFFC object character
// per mentioned project, drawn by ProjectBadgeObject) and entity badges (counts, days, periods, times and
// networks: display-only formats laid over the text with a capsule painted under them). After every edit, caret
// move and layout pass it reports the plain text, the word being typed, the entities and the height it needs to
// its PromptEditorController.
//
// Positions are QString (UTF-16) indices of the document's text, where each block ends with one separator, as the
// entity extractor counts them. Restyling never enters the undo history; typing, pasting, badging a mention,
// inserting and reverting a project are undo steps; replacing the whole prompt clears Undo. Main thread only.
#include "assistant/CalendarContext.h"
#include "assistant/PromptEntity.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/SpriteCache.h"

#include <QDateTime>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <utility>

namespace vesko {

class ProjectBadgeObject;
class PromptSpellChecker;

class PromptTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr qreal fontSize = 15;
    static constexpr qreal symbolRoom = 26;   // before an entity badge
    static constexpr qreal trailingRoom = 11; // after an entity badge's text

    // A styled entity badge: where it lies in the document and what it is.
    struct Badge {
        int start = 0;
        int length = 0;
        PromptEntity entity;
    };

    explicit PromptTextView(PromptEditorController *controller, QWidget *parent = nullptr);
    ~PromptTextView() override;

    PromptEditorController *controller() const { return m_controller; }
    // The day and calendar entities are read in; the user's own by default.
    void setClock(std::function<QDateTime()> now, CalendarContext calendar);
    // French by default; none turns underlining off. Not owned.
    void setSpellChecker(PromptSpellChecker *checker);
    // (start, length) in the document of the words underlined as misspelled.
    QList<std::pair<int, int>> misspelledWords() const { return m_misspelled; }

    // Replaces the whole prompt: names of listed projects become badges, the caret goes to the end, Undo is
    // cleared, and the controller hears of it.
    void setPlainText(const QString &text);
    // Inserts a project badge and a space at the caret, replacing the typed fragment (and its "@") when asked.
    void insertProject(const PromptBadgeProject &project, bool replacingPartialWord);
    // After the controller's projects change (or the scheme): badges of projects no longer listed go, names of
    // newly listed projects become badges, the caret stays on the same character, badges redraw.
    void rebuild();
    void syncController();

    // The text with each badge written as its project's current name (nothing for a project no longer listed).
    QString flattenedText() const;
    // The document's text with U+FFFC for badges and "\n" between blocks.
    QString storageText() const;
    // (start, length) of the word before the caret, stopping at whitespace, a badge or a surrogate.
    std::pair<int, int> partialWordRange() const;

    void badgeProjectMentions(bool spareMentionAtCaret);
    void restyleBadges();
    void revertProjectBadges(const std::optional<QString> &projectID);

    const QList<Badge> &badges() const { return m_badges; }
    // Whether the block that starts at `position` is moved in to make room for a badge's symbol.
    bool hasSymbolIndent(int blockPosition) const;
    // The capsules painted under entity badges, in viewport coordinates, with whether each shows the symbol.
    struct Capsule {
        QRectF rect;
        QColor color;
        QString symbol; // empty: no symbol circle
    };
    QList<Capsule> capsules() const;

    // Paste and drop take plain text only, without object characters; a copy gives the flattened text.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Tab accepts the highlighted project while suggestions are shown, so it must not move the focus then.
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ProjectBadgeObject;

    QList<PromptProjectRef> projectRefs() const;
    QTextCharFormat baseFormat() const;
    QTextCharFormat badgeFormat(const PromptBadgeProject &project) const;
    void handleTextChange();
    void scheduleSync();
    void applyIndents(const QSet<int> &blockPositions);
    void findMisspelled(const QString &text);
    QString flattened(int from, int to) const;

    QPointer<PromptEditorController> m_controller;
    ProjectBadgeObject *m_badgeObject;
    SpriteCache m_capsuleSprites;
    std::function<QDateTime()> m_now;
    CalendarContext m_calendar;
    QList<Badge> m_badges;
    PromptSpellChecker *m_spellChecker;
    QList<std::pair<int, int>> m_misspelled;
    bool m_refreshing = false;
    bool m_syncQueued = false;
    // What the controller was last told about: the document's revision, the caret and the height used.
    struct SyncKey {
        int revision = -1;
        int caret = -1;
        qreal height = -1;
        friend bool operator==(const SyncKey &, const SyncKey &) = default;
    };
    SyncKey m_lastSync;
    bool m_syncStale = true;
};

} // namespace vesko
