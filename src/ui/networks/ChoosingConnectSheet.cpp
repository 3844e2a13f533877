/*
 * A connection sheet in three phases built on ConnectSheet: an intro page with a start button, a
 * choice page whose rows subclasses fill beside a project picker, and a success page.
 * primaryClicked starts authorize in the intro phase and link in the choosing phase. authorize
 * runs startHandoff, waitForBrowser and claimAndKeep in that order, then calls presentChoices if
 * the sheet still exists. refreshState derives the primary button's text, visibility, enabled
 * state and spinner from m_phase and m_working. It runs again on every row toggle, picker change
 * and session change.
 */
#include "ui/networks/ChoosingConnectSheet.h"

#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

ChoosingConnectSheet::ChoosingConnectSheet(ConnectServices services, QList<std::pair<QString, QColor>> symbols,
                                           const QString &title, const QString &introText, const QString &startText,
                                           const QString &pickerLabel,
                                           std::optional<PersistentIdentifier> preselectedProject,
                                           LinkedCallback onLinked, QSize size, QWidget *parent)
    : ConnectSheet(std::move(services), std::move(symbols), title, std::move(preselectedProject), std::move(onLinked),
                   size, parent)
    , m_startText(startText)
{
    // The intro is the first page added, so the stack shows it first.
    auto *intro = new QWidget(this);
    m_intro = new QVBoxLayout(intro);
    m_intro->setContentsMargins(0, 0, 0, 0);
    m_intro->setSpacing(14);
    m_intro->addWidget(connectLabel(introText, Theme::font(FontToken::appBody), true, intro));
    // The banner must exist before refreshState runs, since showSignInNotice writes to it.
    m_intro->addWidget(makeSignInBanner(intro));
    m_intro->addStretch(1);
    addPage(intro);

    auto *choosing = new QWidget(this);
    auto *column = new QVBoxLayout(choosing);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    m_heading = connectLabel(pickerLabel, Theme::systemFont(12), true, choosing);
    row->addWidget(m_heading, 1);
    m_picker = makeProjectPicker();
    row->addWidget(m_picker);
    column->addLayout(row);
    auto *scroll = new QScrollArea(choosing);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    m_choices = new QVBoxLayout(list);
    m_choices->setContentsMargins(0, 0, 4, 0);
    m_choices->setSpacing(10);
    // This stretch stays the last item; rows are inserted in front of it.
    m_choices->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_choicePage = addPage(choosing);
    refreshState();
}

ChoiceRow *ChoosingConnectSheet::addChoice(ChoiceRow *row, QBoxLayout *group)
{
    // A row in a group goes into that card's own layout; any other row goes just before the
    // trailing stretch.
    if (group)
        group->addWidget(row);
    else
        m_choices->insertWidget(m_choices->count() - 1, row);
    m_rows.append(row);
    // Any toggle re-evaluates the primary button, because currentPlan depends on which rows are
    // checked.
    connect(row, &QAbstractButton::toggled, this, [this]() { refreshState(); });
    return row;
}

void ChoosingConnectSheet::clearChoices()
{
    for (ChoiceRow *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    // Notices added after the rows go too.
    while (m_choices->count() > 1) {
        QLayoutItem *item = m_choices->takeAt(0);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
}

void ChoosingConnectSheet::refreshState()
{
    // Called in every phase, so the sign-in banner follows the session even after the intro.
    const std::optional<QString> notice = showSignInNotice();
    switch (m_phase) {
    case Phase::intro:
        setPrimary(m_startText, true);
        // Starting is blocked while a hand-off runs or while a sign-in notice is shown.
        primaryButton()->setEnabled(!m_working && !notice);
        break;
    case Phase::choosing:
        setPrimary(u"Relier au projet"_s, true);
        // Linking needs both a project that still exists and a plan with at least one account.
        primaryButton()->setEnabled(project() && !currentPlan().accounts.isEmpty());
        break;
    case Phase::linked:
        setPrimary(QString(), false);
        break;
    }
    // The spinner follows m_working whatever the phase.
    setPrimaryBusy(m_working);
}

void ChoosingConnectSheet::primaryClicked()
{
    if (m_phase == Phase::choosing) {
        link();
        return;
    }
    // Refuses a second start while one runs, and any start without a backend.
    if (m_working || !backend())
        return;
    m_working = true;
    clearError();
    refreshState();
    // The task is not awaited and runs on its own. It holds only a QPointer, so closing the sheet
    // does not leave it with a dangling pointer.
    authorize(QPointer<ChoosingConnectSheet>(this));
}

QCoro::Task<> ChoosingConnectSheet::authorize(QPointer<ChoosingConnectSheet> sheet)
{
    SupabaseClient *client = sheet->backend();
    std::exception_ptr failure;
    bool claimed = false;
    bool expired = false;
    try {
        const HandoffStart start = sheet->startHandoff(*client);
        // The wait also ends with nothing when no registry exists, which is then reported as an
        // expired login.
        const std::optional<QUrl> callback = co_await sheet->waitForBrowser(start);
        // Nothing came back: a closed sheet is gone; an open one waited too long.
        if (!sheet)
            co_return;
        if (callback) {
            co_await sheet->claimAndKeep(*callback, start.state, *client);
            claimed = true;
        } else {
            expired = true;
        }
    } catch (...) {
        // Failures from starting, opening the browser or claiming are stored, and handled only
        // after checking that the sheet still exists.
        failure = std::current_exception();
    }
    // The sheet may have closed while claimAndKeep was running.
    if (!sheet)
        co_return;
    // Reset before refreshState, so the start button becomes usable again after a failure or
    // expiry.
    sheet->m_working = false;
    if (failure)
        sheet->showError(connectErrorText(failure));
    if (expired)
        sheet->showLoginExpired();
    if (claimed)
        sheet->presentChoices();
    sheet->refreshState();
}

void ChoosingConnectSheet::presentChoices()
{
    clearChoices();
    fillChoices();
    // The phase changes before refreshState, so the button then reads "Relier au projet".
    m_phase = Phase::choosing;
    showPage(m_choicePage, MotionStart::fromEdge(Qt::RightEdge));
    refreshState();
}

void ChoosingConnectSheet::link()
{
    const std::optional<PersistentIdentifier> projectID = chosenProject();
    const LinkPlan plan = currentPlan();
    // Repeats the conditions that enable the button.
    if (!projectID || plan.accounts.isEmpty())
        return;
    const LinkOutcome outcome = AccountLinking::link(plan, *projectID, services().context, services().secrets);
    // An error is shown even when the outcome still counts as succeeded; only a failed outcome
    // stops here.
    if (outcome.error)
        showError(*outcome.error);
    if (!outcome.succeeded())
        return;
    const Project *linkedProject = project();
    auto *success = new LinkedSuccess(successTitle(),
                                      successSentence(linkedProject ? linkedProject->name() : QString()), this);
    // Each success adds a fresh page to the stack and shows it with an entrance motion.
    showPage(addPage(success), MotionStart{0, 0, 0.9});
    m_phase = Phase::linked;
    refreshState();
    // registrations() chooses which accounts are passed on; by default all the newly linked ones.
    finishLinking(registrations(outcome.linked));
}

} // namespace vesko
