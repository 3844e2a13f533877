/*
 * Holds the prompt field's shared state and emits a change signal only when a stored value
 * differs. The linked text view pushes its results through apply(). setProjects() and ignore()
 * push back into the view: the first asks it to rebuild, the second to revert badges, restyle and
 * report again.
 */
#include "ui/assistant/PromptEditorController.h"

#include "ui/assistant/PromptTextView.h"

#include <cmath>

namespace vesko {

PromptEditorController::PromptEditorController(QObject *parent)
    : QObject(parent)
{
}

void PromptEditorController::setTextView(PromptTextView *view)
{
    // The raw pointer gives typed access. The QPointer beside it turns null when the view is
    // destroyed, so textView() returns null rather than a destroyed view.
    m_textView = view;
    m_textViewAlive = view;
}

void PromptEditorController::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void PromptEditorController::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    Q_EMIT focusChanged();
}

void PromptEditorController::clearIgnored()
{
    if (m_ignored.isEmpty())
        return;
    m_ignored.clear();
    Q_EMIT ignoredChanged();
}

void PromptEditorController::setProjects(const QList<PromptBadgeProject> &projects)
{
    if (m_projects == projects)
        return;
    m_projects = projects;
    Q_EMIT projectsChanged();
    // Equality ignores logo pixels, only whether a logo exists. So swapping one logo image for
    // another does not count as a change and triggers no rebuild.
    if (PromptTextView *view = textView())
        view->rebuild();
}

const PromptBadgeProject *PromptEditorController::project(const QString &id) const
{
    // A linear scan; with duplicate ids the first one wins.
    for (const PromptBadgeProject &project : m_projects) {
        if (project.id == id)
            return &project;
    }
    return nullptr;
}

void PromptEditorController::apply(const QString &text, const QString &partialWord, const QList<PromptEntity> &entities,
                                   qreal contentHeight)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    if (m_partialWord != partialWord) {
        m_partialWord = partialWord;
        Q_EMIT partialWordChanged();
    }
    if (m_entities != entities) {
        m_entities = entities;
        Q_EMIT entitiesChanged();
    }
    // Height moves of half a pixel or less are dropped, so layout rounding does not emit a stream
    // of signals.
    if (std::abs(m_contentHeight - contentHeight) > 0.5) {
        m_contentHeight = contentHeight;
        Q_EMIT contentHeightChanged();
    }
}

void PromptEditorController::ignore(const PromptEntity &entity)
{
    const QString key = entity.key();
    if (!m_ignored.contains(key)) {
        m_ignored.insert(key);
        Q_EMIT ignoredChanged();
    }
    // With no live view, only the ignored set changes.
    if (!textView())
        return;
    // The order matters: badges become plain names first, then styles are reapplied, then the view
    // reports the new text and entities through apply().
    textView()->revertProjectBadges(entity.projectID);
    textView()->restyleBadges();
    textView()->syncController();
}

} // namespace vesko
