#pragma once
// The state of the assistant's prompt field, shared by the page, its input bar and the text view: the prompt as
// plain text (each project badge written as its project's name), the word being typed, the entities found
// (without those the user dismissed), focus and the height the text needs; and the callbacks through which the
// keyboard drives the project suggestions. One per assistant page, main thread only. The text view pushes its
// results through apply(); signals fire only when a value really changes.
#include "assistant/PromptEntity.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vesko {

class PromptTextView;

// A project the prompt may name. Equal when id, name and colour are equal and both or neither have a logo.
struct PromptBadgeProject {
    QString id; // the project's cloudID: the extractor's reference id and the badge's project id
    QString name;
    QString colorHex; // "RRGGBB"
    std::optional<QImage> logo;

    friend bool operator==(const PromptBadgeProject &a, const PromptBadgeProject &b)
    {
        return a.id == b.id && a.name == b.name && a.colorHex == b.colorHex && a.logo.has_value() == b.logo.has_value();
    }
};

class PromptEditorController : public QObject {
    Q_OBJECT
public:
    static constexpr qreal minimumHeight = 22;

    explicit PromptEditorController(QObject *parent = nullptr);

    PromptTextView *textView() const { return m_textViewAlive ? m_textView : nullptr; }
    void setTextView(PromptTextView *view);

    const QString &text() const { return m_text; }
    // Only while no text view is linked: the view reads the text once, when it is created.
    void setText(const QString &text);
    const QString &partialWord() const { return m_partialWord; }
    const QList<PromptEntity> &entities() const { return m_entities; }
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);
    qreal contentHeight() const { return m_contentHeight; }
    const QSet<QString> &ignored() const { return m_ignored; }
    void clearIgnored();
    const QList<PromptBadgeProject> &projects() const { return m_projects; }
    // A different list rebuilds the linked text view (badges follow names, colours and logos).
    void setProjects(const QList<PromptBadgeProject> &projects);
    // The first listed project with this id.
    const PromptBadgeProject *project(const QString &id) const;

    bool suggestionsVisible = false;
    std::function<void()> onSubmit = [] {};
    std::function<void()> onAcceptSuggestion = [] {};
    std::function<void(int)> onMoveSelection = [](int) {};

    // Called by the text view after each synchronisation; stores what changed. The height changes only when it
    // moves by more than half a pixel.
    void apply(const QString &text, const QString &partialWord, const QList<PromptEntity> &entities,
               qreal contentHeight);
    // Dismisses an entity: its key joins the ignored set, a project's badges turn back into its name, and the
    // view restyles and reports again.
    void ignore(const PromptEntity &entity);

Q_SIGNALS:
    void textChanged();
    void partialWordChanged();
    void entitiesChanged();
    void focusChanged();
    void contentHeightChanged();
    void ignoredChanged();
    void projectsChanged();

private:
    PromptTextView *m_textView = nullptr;
    QPointer<QObject> m_textViewAlive;
    QString m_text;
    QString m_partialWord;
    QList<PromptEntity> m_entities;
    bool m_focused = false;
    qreal m_contentHeight = minimumHeight;
    QSet<QString> m_ignored;
    QList<PromptBadgeProject> m_projects;
};

} // namespace vesko
