/*
 * Builds the X and TikTok sheets' intro page and runs their connection from click to confirmation.
 * A click marks the sheet busy and starts the detached coroutine `run`, which holds the sheet only
 * through a QPointer and checks it after each await, since closing the sheet destroys it mid-flow.
 * `run` asks the subclass for the hand-off start, waits for the browser, lets the subclass claim
 * the callback, then `linkClaimed` writes the plan and adds the confirmation page. A failure shows
 * its error text and a missing callback shows the expired login; either way `refreshState`
 * re-enables the button.
 */
#include "ui/networks/DirectConnectSheet.h"

#include "model/Color.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QSize kDirectSheetSize(540, 520);

} // namespace

// The header gets a single symbol, the platform's, in its brand colour; a title of "TikTok" gives
// the start text "Continuer avec TikTok".
DirectConnectSheet::DirectConnectSheet(ConnectServices services, SocialPlatform platform, const QString &title,
                                       const QString &introText, std::optional<PersistentIdentifier> preselectedProject,
                                       LinkedCallback onLinked, QWidget *parent)
    : ConnectSheet(std::move(services), {{symbolName(platform), Color::fromHex(colorHex(platform))}}, title,
                   std::move(preselectedProject), std::move(onLinked), kDirectSheetSize, parent)
    , m_platform(platform)
    , m_startText(u"Continuer avec "_s + title)
{
    auto *intro = new QWidget(this);
    m_intro = new QVBoxLayout(intro);
    m_intro->setContentsMargins(0, 0, 0, 0);
    m_intro->setSpacing(14);
    auto *projectRow = new QHBoxLayout;
    projectRow->addWidget(connectLabel(u"Projet"_s, Theme::systemFont(12), true, intro));
    projectRow->addStretch(1);
    // The picker writes the user's choice back, so `project()` and `chosenProject()` follow it.
    m_picker = makeProjectPicker();
    projectRow->addWidget(m_picker);
    m_intro->addLayout(projectRow);
    m_intro->addWidget(connectLabel(introText, Theme::font(FontToken::appBody), true, intro));
    // The sheet keeps this banner, which is where `showSignInNotice` later writes.
    m_intro->addWidget(makeSignInBanner(intro));
    m_intro->addStretch(1);
    addPage(intro);
    // Sets the button's text, enabled state and notice before the sheet is first shown.
    refreshState();
}

// By default no notice follows the link; a subclass overrides this to check the cloud.
QCoro::Task<bool> DirectConnectSheet::needsCloudNotice(PersistentIdentifier) const
{
    co_return false;
}

void DirectConnectSheet::refreshState()
{
    const std::optional<QString> notice = showSignInNotice();
    // Once the confirmation page exists (`m_linkedPage` is no longer -1), the primary button is
    // hidden.
    setPrimary(m_startText, m_linkedPage < 0);
    // Clickable only when idle, with a project chosen and no sign-in notice standing.
    primaryButton()->setEnabled(!m_working && project() && !notice);
    setPrimaryBusy(m_working);
}

void DirectConnectSheet::primaryClicked()
{
    // Checks again, plus a backend client, so a direct call cannot start a hand-off without one.
    if (m_working || !project() || !backend())
        return;
    // Disabled before anything is awaited: a second click starts nothing.
    m_working = true;
    clearError();
    refreshState();
    // Not awaited: the task starts at once and continues on its own; the QPointer tells it whether
    // the sheet still exists after each suspension.
    run(QPointer<DirectConnectSheet>(this));
}

QCoro::Task<> DirectConnectSheet::run(QPointer<DirectConnectSheet> sheet)
{
    // Read before the first await, while the sheet is certainly alive.
    SupabaseClient *client = sheet->backend();
    const std::optional<PersistentIdentifier> projectID = sheet->chosenProject();
    std::optional<Claimed> claimed;
    // The exception is only captured here and handled after the sheet check below, so nothing
    // touches a destroyed sheet.
    std::exception_ptr failure;
    bool expired = false;
    try {
        const HandoffStart start = sheet->startHandoff(*client);
        const std::optional<QUrl> callback = co_await sheet->waitForBrowser(start);
        // Nothing came back: a closed sheet is gone; an open one waited too long. Nothing is linked.
        if (!sheet)
            co_return;
        // `expired` is set only when the sheet is still open and the wait ended without a
        // callback.
        if (callback)
            claimed = co_await sheet->claim(*callback, start.state, *client);
        else
            expired = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The claim is also awaited, so the sheet may have closed during it.
    if (!sheet)
        co_return;
    sheet->m_working = false;
    // A project removed before the claim finished also ends here, with nothing linked.
    if (failure || !claimed || !projectID) {
        if (failure)
            sheet->showError(connectErrorText(failure));
        if (expired)
            sheet->showLoginExpired();
        sheet->refreshState();
        co_return;
    }

    // `linkClaimed` reads the chosen project again rather than using the one captured before the
    // wait.
    const std::optional<PersistentIdentifier> account = sheet->linkClaimed(*claimed);
    if (!account)
        co_return;
    // The sheet can close during this await too, hence the check on the next line.
    const bool notice = co_await sheet->needsCloudNotice(*account);
    if (sheet && notice)
        sheet->showCloudNotice();
}

std::optional<PersistentIdentifier> DirectConnectSheet::linkClaimed(const Claimed &claimed)
{
    const std::optional<PersistentIdentifier> projectID = chosenProject();
    if (!projectID)
        return std::nullopt;
    const LinkOutcome outcome = AccountLinking::link(claimed.plan, *projectID, services().context, services().secrets);
    if (outcome.error)
        showError(*outcome.error);
    if (!outcome.succeeded()) {
        refreshState();
        return std::nullopt;
    }
    // The project may no longer exist; an empty name is then passed on.
    const Project *linked = services().context.model<Project>(*projectID);
    m_success = new LinkedSuccess(u"Compte relié"_s, LinkedSuccess::sentenceFor(linked ? linked->name() : QString()),
                                  this);
    for (const QString &notice : claimed.successNotices)
        m_success->notices()->addWidget(
            new StatusBanner(notice, u"lock.fill"_s, StatusBanner::Tint::orange, m_success));
    // Storing the page index is what makes `refreshState` hide the primary button from now on.
    m_linkedPage = addPage(m_success);
    // Enters with the sheet's gentle spring, as a phase change.
    showPage(m_linkedPage, MotionStart{0, 0, 0.9});
    refreshState();
    // When the subclass registers the account itself during `needsCloudNotice`, the background
    // registration is skipped.
    finishLinking(outcome.linked, !awaitsRegistration());
    // This first account is what `run` hands to `needsCloudNotice`.
    return outcome.linked.first();
}

void DirectConnectSheet::showCloudNotice()
{
    // Does nothing before a confirmation page exists.
    if (!m_success)
        return;
    m_success->notices()->addWidget(new StatusBanner(
        u"Ce compte n'est pas encore enregistré dans le cloud VeskoDesk : ses vidéos ne partiront qu'une fois la "
        u"publication dans le cloud active."_s,
        u"icloud.slash"_s, StatusBanner::Tint::orange, m_success));
}

} // namespace vesko
