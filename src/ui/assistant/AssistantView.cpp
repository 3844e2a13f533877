/*
 * Runs the assistant page: the constructor builds the header, the refusal banner, a scrolling
 * column (empty state, one row per message, planning timeline) and the input bar, then wires the
 * assistant store's signals to the refresh methods. refreshAvailableKinds feeds refreshHeader,
 * which ends in refreshWorking, so each change of usable AI also updates busy state and reply
 * forms. syncRows mirrors the store's messages into m_rows and m_order, keeping the store's order
 * in the column. Ideas-and-news loads are numbered by m_ideasRun, and a running load stops after
 * any wait once a newer number exists.
 */
#include "ui/assistant/AssistantView.h"

#include "ai/AIService.h"
#include "assistant/AssistantStore.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/ChangeSet.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/AIModelPicker.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantPageRules.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/EmptyAssistantState.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/assistant/ThinkingTimeline.h"
#include "ui/assistant/UserBubble.h"
#include "ui/theme/Motion.h"
#include "ui/theme/PageHeader.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

// Every widget must exist before the refresh calls at the end, because refreshHeader and
// refreshWorking touch m_bar, m_picker, m_timeline and m_newConversation together.
AssistantView::AssistantView(AssistantServices services, std::unique_ptr<DictationService> dictation,
                             AssistantBubble::Timing timing, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_timing(timing)
    , m_editor(new PromptEditorController(this))
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new HairlineHeader(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(28, 16, 28, 16);
    headerRow->setSpacing(12);
    auto *mark = new PageMark(u"sparkles"_s, header);
    headerRow->addWidget(mark);
    m_markPulse = new MotionPulse(mark);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"Assistant"_s, header);
    title->setFont(Theme::systemFont(20, QFont::Bold));
    titles->addWidget(title);
    m_subtitle = new QLabel(header);
    m_subtitle->setFont(Theme::systemFont(11));
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    m_connect = new ThemedButton(u"Connecter une IA"_s, ButtonKind::primary, true, header);
    connect(m_connect, &QAbstractButton::clicked, this, [this] {
        if (m_services.openSettings)
            m_services.openSettings();
        // Keys may have changed in settings, so the usable kinds are read again, even when no
        // settings opener was given.
        refreshAvailableKinds();
    });
    headerRow->addWidget(m_connect);
    // Choosing a kind only stores it; the store's selectedKindChanged signal leads back to
    // refreshAvailableKinds, which updates the header.
    m_picker = new AIModelPicker([this](AIProviderKind kind) { m_services.store.setSelectedKind(kind); },
                                 [this] {
                                     if (m_services.openSettings)
                                         m_services.openSettings();
                                     refreshAvailableKinds();
                                 },
                                 header);
    headerRow->addWidget(m_picker);
    m_newConversation = new ThemedButton(u"Nouvelle conversation"_s, ButtonKind::secondary, true, header);
    m_newConversation->setIcon(Symbols::icon(u"square.and.pencil", themeColor(ColorToken::ink)));
    connect(m_newConversation, &QAbstractButton::clicked, this, &AssistantView::startNewConversation);
    headerRow->addWidget(m_newConversation);
    layout->addWidget(header);
    // Starts hidden; the choiceErrorChanged handler below shows it with the store's text or hides
    // it when that text is empty.
    m_choiceBanner = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, this);
    m_choiceBanner->setObjectName(u"aiChoiceRefusal"_s);
    m_choiceBanner->hide();
    auto *bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(28, 12, 28, 0);
    bannerRow->addWidget(m_choiceBanner);
    layout->addLayout(bannerRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *canvas = new QWidget(m_scroll);
    auto *centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(28, 24, 28, 24);
    auto *content = new QWidget(canvas);
    content->setMaximumWidth(820);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(22);
    centring->addWidget(content);
    // The empty state's callbacks reload ideas with the last argument true, as the final step of
    // runIdeasAndNews does, put an idea in the field, and open a project's profile when an opener
    // exists.
    m_empty = new EmptyAssistantState(
        m_services.context, m_services.store,
        {[this] {
             QCoro::connect(m_services.store.loadIdeas(projects(), &m_services.ai, activeKind(), true), this, [] {});
         },
         [this](const QString &prompt, std::optional<PersistentIdentifier> project) { useIdea(prompt, project); },
         [this](const PersistentIdentifier &project) {
             if (m_services.openProjectProfile)
                 m_services.openProjectProfile(project);
         }},
        content);
    m_column->addWidget(m_empty);
    m_timeline = new ThinkingTimeline(content);
    m_column->addWidget(m_timeline);
    m_column->addStretch(1);
    m_scroll->setWidget(canvas);
    layout->addWidget(m_scroll, 1);

    // Without a network access manager the client gets an empty URL and no manager instead of the
    // settings' server.
    if (!dictation) {
        const TranscriptionClient client = m_services.network ? TranscriptionClient::fromSettings(m_services.settings,
                                                                                                  m_services.network)
                                                              : TranscriptionClient(QUrl(), QString(), nullptr);
        dictation = std::make_unique<DictationService>(client);
    }
    auto *barHolder = new QWidget(this);
    auto *barRow = new QHBoxLayout(barHolder);
    // The cards' shadows take 12 px at the sides; the summary under them has none.
    barRow->setContentsMargins(28 - 12, 0, 28 - 12, 20);
    m_bar = new AssistantInputBar(
        m_editor, [this] { send(); }, std::move(dictation), barHolder);
    // 820 px of content plus the 12 px of shadow at each side that the margins above give back.
    m_bar->setMaximumWidth(820 + 24);
    barRow->addWidget(m_bar);
    layout->addWidget(barHolder);

    AssistantStore &store = m_services.store;
    connect(&store, &AssistantStore::messagesChanged, this, &AssistantView::syncRows);
    connect(&store, &AssistantStore::isWorkingChanged, this, &AssistantView::refreshWorking);
    connect(&store, &AssistantStore::currentStepChanged, this, &AssistantView::refreshWorking);
    connect(&store, &AssistantStore::answeredQuestionMessagesChanged, this, &AssistantView::refreshWorking);
    connect(&store, &AssistantStore::selectedKindChanged, this, &AssistantView::refreshAvailableKinds);
    connect(&store, &AssistantStore::choiceErrorChanged, this, [this] {
        const QString &error = m_services.store.choiceError();
        if (error.isEmpty())
            m_choiceBanner->hide();
        else
            m_choiceBanner->show(error, u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
    });
    connect(&m_services.ai, &AIService::localModelStatusChanged, this, &AssistantView::refreshAvailableKinds);
    // Only changes touching projects matter here: they change the bar's project entries and
    // possibly the ideas.
    connect(&m_services.context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(u"Project"_s))
            refreshProjects();
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, themeColor(ColorToken::canvas));
        setPalette(palette);
        refreshHeader();
    });
    // Set once now; the Theme::changed handler above repeats it and reapplies the subtitle's muted
    // colour through refreshHeader.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, themeColor(ColorToken::canvas));
    setPalette(palette);

    // Kinds first (header, picker, bar availability), then project entries, then rows, then busy
    // state, which depends on all three.
    refreshAvailableKinds();
    refreshProjects();
    syncRows();
    refreshWorking();
}

AssistantView::~AssistantView()
{
    // Any ideas-and-news run still waiting sees a newer run and stops.
    ++m_ideasRun;
}

// All projects, oldest first by creation date; the bar, the badges and the ideas all use this
// order.
QList<Project *> AssistantView::projects() const
{
    return m_services.context.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
}

// Keeps, in allCases order, each kind that supports text and is configured in the AI service.
void AssistantView::refreshAvailableKinds()
{
    QList<AIProviderKind> available;
    for (const AIProviderKind kind : AIProviderKinds::allCases()) {
        if (supports(kind, AICapability::text) && m_services.ai.isConfigured(kind))
            available.append(kind);
    }
    m_available = available;
    refreshHeader();
}

// For example, a stored kind that is no longer configured falls back to the default provider if
// usable, otherwise to the first usable kind.
std::optional<AIProviderKind> AssistantView::activeKind() const
{
    return AssistantPageRules::activeKind(m_services.store.selectedKind(), m_services.ai.defaultProvider(),
                                          m_available);
}

// The connect button and the picker are exclusive: one shows when no AI is usable, the other when
// one is.
void AssistantView::refreshHeader()
{
    const std::optional<AIProviderKind> kind = activeKind();
    m_subtitle->setText(AssistantPageRules::subtitle(kind.has_value(), m_services.store.maxPosts()));
    QPalette muted = m_subtitle->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_subtitle->setPalette(muted);
    m_connect->setVisible(!kind);
    m_picker->setVisible(kind.has_value());
    if (kind)
        m_picker->setChoices(m_available, *kind);
    m_bar->setAIAvailable(kind.has_value());
    // Reply forms depend on whether an AI is usable, so busy state is recomputed too.
    refreshWorking();
}

void AssistantView::refreshWorking()
{
    AssistantStore &store = m_services.store;
    const bool working = store.isWorking();
    m_bar->setWorking(working);
    m_picker->setEnabled(!working);
    // Shown only once a conversation exists, and locked while a request runs so it cannot be reset
    // mid-run.
    m_newConversation->setVisible(!store.messages().isEmpty());
    m_newConversation->setEnabled(!working);
    const std::optional<AssistantStep> step = store.currentStep();
    // isHidden, not isVisible: it reflects the timeline's own flag even while the page itself is
    // off screen.
    const bool timelineWasShown = !m_timeline->isHidden();
    m_timeline->setVisible(working && step.has_value());
    if (!timelineWasShown && !m_timeline->isHidden())
        enterWithSpring(m_timeline, MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
    m_markPulse->setActive(working);
    // Scrolling follows each change of planning step, including the step disappearing when the run
    // ends.
    if (step != m_shownStep) {
        const bool changed = m_shownStep.has_value() || step.has_value();
        m_shownStep = step;
        if (changed)
            scrollToBottom();
    }
    if (step)
        m_timeline->setCurrent(*step);
    const bool usable = activeKind().has_value();
    for (AssistantBubble *reply : replies())
        reply->setFormDisabled(working || !usable || store.answeredQuestionMessages().contains(reply->message().id));
}

// Updates the bar's project list, then reloads ideas only when the concatenated project summaries
// differ from the last seen.
void AssistantView::refreshProjects()
{
    QList<AssistantInputBar::Entry> entries;
    for (const Project *project : projects())
        entries.append(AssistantInputBar::entry(*project));
    m_bar->setProjects(entries);
    // The ideas and news follow the projects' summaries while the conversation is empty.
    QString identity;
    for (const Project *project : projects())
        identity += project->summary();
    if (identity != m_ideasIdentity) {
        m_ideasIdentity = identity;
        // Loading needs both the empty state shown inside the page and the page on screen;
        // otherwise showEvent loads later.
        if (m_empty->isVisibleTo(this) && isVisible())
            loadIdeasAndNews();
    }
}

QList<AssistantBubble *> AssistantView::replies() const
{
    QList<AssistantBubble *> out;
    for (const QUuid &id : m_order) {
        // qobject_cast skips user bubbles, keeping only assistant replies in conversation order.
        if (auto *bubble = qobject_cast<AssistantBubble *>(m_rows.value(id)))
            out.append(bubble);
    }
    return out;
}

QList<QWidget *> AssistantView::rows() const
{
    QList<QWidget *> out;
    for (const QUuid &id : m_order)
        out.append(m_rows.value(id));
    return out;
}

void AssistantView::syncRows()
{
    const QList<AssistantMessage> &messages = m_services.store.messages();
    QSet<QUuid> present;
    for (const AssistantMessage &message : messages)
        present.insert(message.id);
    // Rows whose message left the store animate out, are hidden at once, and are deleted later,
    // out of both m_rows and m_order.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            leaveWithSpring(it.value(), MotionStart{0}, Spring::gentle);
            it.value()->hide();
            it.value()->deleteLater();
            m_order.removeAll(it.key());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    QList<PromptBadgeProject> badges;
    for (const Project *project : projects())
        badges.append(AssistantInputBar::entry(*project).badge);
    QWidget *content = m_empty->parentWidget();
    QList<QWidget *> entering;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const AssistantMessage &message = messages[i];
        if (m_rows.contains(message.id))
            continue;
        QWidget *row = nullptr;
        if (message.role == AssistantMessage::Role::user) {
            // User rows get the project badges so project mentions in the text can be shown as
            // badges.
            row = new UserBubble(message, badges, QDateTime::currentDateTime(), CalendarContext::current(), content);
        } else {
            const QUuid id = message.id;
            row = new AssistantBubble(
                m_services, message, !m_animated.contains(id), [this, id] { m_animated.insert(id); },
                [this, id](const QString &answer) { send(answer, id); }, m_timing, content);
        }
        m_rows.insert(message.id, row);
        // Clamping to the list's size keeps the store's order. For example, with messages [A, B]
        // and no rows, A goes to position 0 (column 1) and B to position 1 (column 2), pushing the
        // timeline to 3.
        m_order.insert(std::min<qsizetype>(i, m_order.size()), message.id);
        // After the empty state, in the store's order.
        m_column->insertWidget(int(1 + m_order.indexOf(message.id)), row);
        entering << row;
    }
    const bool empty = messages.isEmpty();
    const bool wasShown = !m_empty->isHidden();
    // The empty state leaves with a spring when the first message arrives and enters again when
    // the conversation is emptied.
    if (wasShown && !empty)
        leaveWithSpring(m_empty, MotionStart{0}, Spring::gentle);
    m_empty->setVisible(empty);
    if (empty && !wasShown)
        enterAsOne(m_empty, MotionStart{0}, Spring::gentle);
    // A reappearing empty state on a visible page asks for fresh ideas; a hidden page leaves this
    // to showEvent.
    if (empty && !wasShown && isVisible())
        loadIdeasAndNews();
    // A conversation shown again (the page made anew) is simply there, from its top.
    const bool initial = !m_rowsShown;
    m_rowsShown = true;
    if (!initial)
        for (QWidget *row : std::as_const(entering)) {
            // A widget added to an already shown parent stays hidden until shown explicitly.
            row->show();
            enterWithSpring(row, MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
        }
    refreshWorking();
    // Scrolling follows a change in message count, but never on the first sync, so a reopened page
    // starts at the top.
    const bool countChanged = messages.size() != m_messageCount;
    m_messageCount = messages.size();
    if (countChanged && !initial)
        scrollToBottom();
}

void AssistantView::scrollToBottom()
{
    // Once the new rows are laid out; a page not on screen jumps there.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The maximum is read inside the deferred call, after the layout has grown for the new
        // rows.
        springOrSet(bar, "value", bar->maximum(), Spring::gentle, isVisible());
    });
}

void AssistantView::send(std::optional<QString> text, std::optional<QUuid> answering)
{
    AssistantStore &store = m_services.store;
    // Does nothing for blank text, with no usable AI, or while a request already runs.
    const QString body = text ? *text : m_editor->text();
    if (body.trimmed().isEmpty())
        return;
    const std::optional<AIProviderKind> kind = activeKind();
    if (!kind || store.isWorking())
        return;
    // Ignored entities come from the field's editor, so answers carry none.
    const QSet<QString> ignored = text ? QSet<QString>() : m_editor->ignored();
    const qsizetype before = store.messages().size();
    // The store's task runs on its own; the page does not wait for the reply.
    QCoro::connect(store.send(body, {}, projects(), ignored, &m_services.context, &m_services.ai, kind), this, [] {});
    // The store records the user's turn before its first wait: only then was the text taken.
    if (store.messages().size() <= before)
        return;
    if (answering)
        store.markAnswered(*answering);
    // Only field text is cleared, through the text view when one exists, otherwise through the
    // controller.
    if (!text) {
        m_editor->clearIgnored();
        if (PromptTextView *view = m_editor->textView())
            view->setPlainText(QString());
        else
            m_editor->setText(QString());
    }
}

void AssistantView::startNewConversation()
{
    // The animated set is cleared with the conversation so the new conversation's replies animate
    // in.
    m_services.store.resetConversation(&m_services.context);
    m_animated.clear();
}

void AssistantView::useIdea(const QString &prompt, std::optional<PersistentIdentifier> project)
{
    std::optional<QString> name;
    if (project) {
        // A project id with no matching project gives no name, so the prompt goes in unprefixed.
        if (const Project *found = m_services.context.model<Project>(*project))
            name = found->name();
    }
    const QString text = AssistantPageRules::ideaText(prompt, name);
    if (PromptTextView *view = m_editor->textView())
        view->setPlainText(text);
    else
        m_editor->setText(text);
    focusEditor();
}

void AssistantView::focusEditor()
{
    PromptTextView *view = m_editor->textView();
    if (view == nullptr)
        return;
    // Focus is taken only when the view sits in a visible window, but the cursor always moves to
    // the end so typing continues after the idea.
    if (view->window() && view->isVisible())
        view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
}

void AssistantView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keys may have changed while the page was away, so the usable kinds are reread on each show.
    refreshAvailableKinds();
    // Deferred until the show has completed, so the text view is visible when focus is requested.
    QTimer::singleShot(0, this, &AssistantView::focusEditor);
    if (!m_empty->isHidden())
        loadIdeasAndNews();
}

void AssistantView::loadIdeasAndNews()
{
    // The new number makes any older run stop at its next check.
    const quint64 run = ++m_ideasRun;
    QCoro::connect(runIdeasAndNews(QPointer<AssistantView>(this), run), this, [] {});
}

// Static with a QPointer, because the page may be destroyed during any wait. The sequence is:
// ideas with false, then news, then ideas again with true only when the news came back fresh.
QCoro::Task<> AssistantView::runIdeasAndNews(QPointer<AssistantView> view, quint64 run)
{
    // After each wait: the page, its empty state and this run must all still be current.
    const auto current = [view, run] { return view && view->m_ideasRun == run && !view->m_empty->isHidden(); };
    if (!current())
        co_return;
    co_await view->m_services.store.loadIdeas(view->projects(), &view->m_services.ai, view->activeKind(), false);
    if (!current())
        co_return;
    const bool fresh = co_await view->m_services.store.refreshNews(view->projects(), &view->m_services.ai);
    // Stale or failed news leaves the ideas from the first load in place.
    if (!fresh || !current())
        co_return;
    co_await view->m_services.store.loadIdeas(view->projects(), &view->m_services.ai, view->activeKind(), true);
}

} // namespace vesko
