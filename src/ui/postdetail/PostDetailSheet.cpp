/*
 * A window-modal dialog that shows one post and edits it in place through the ModelContext: its
 * title, which platforms are on, each enabled platform's text, the publication date, media and
 * preflight issues. refresh() reads the post again on every model change and every scheduler
 * in-flight change, then calls refreshActions() to decide what the footer buttons allow.
 * Scheduling, going back to draft, duplicating and deleting save the context at once and report a
 * failed save in the error line. Publishing and settling an unknown outcome go to the
 * PublishScheduler as coroutines guarded by a QPointer. m_refreshing marks changes refresh makes
 * itself, so the date field can tell them from the user's.
 */
#include "ui/postdetail/PostDetailSheet.h"

#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/ReasonSentence.h"
#include "publishing/PostSentence.h"
#include "publishing/PublishIssue.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "ui/common/LocalDateTimeEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/ComposerStyle.h"
#include "ui/composer/PreflightBanners.h"
#include "ui/composer/VariantEditor.h"
#include "ui/postdetail/PostDetailHeader.h"
#include "ui/postdetail/PostDuplication.h"
#include "ui/postdetail/PostMediaSection.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The text is escaped before wrapping, so characters such as < in a post's error message show as
// text and not as markup in the rich-text result label.
QString coloured(const QString &text, const QColor &color)
{
    return u"<span style=\"color:%1\">%2</span>"_s.arg(color.name(), text.toHtmlEscaped());
}

QString postDetailDateHint()
{
    return u"Choisis une date de publication pour planifier."_s;
}

} // namespace

PostDetailSheet::PostDetailSheet(PostDetailServices services, PersistentIdentifier postID, QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_post(std::move(postID))
{
    setWindowTitle(u"Publication"_s);
    setWindowModality(Qt::WindowModal);
    setFixedSize(640, 680);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, themeColor(ColorToken::surface));
    setPalette(palette);

    // Every platform gets its variant at once, so the chips have something to switch.
    for (SocialPlatform platform : SocialPlatforms::selectable())
        variant(platform);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(18);
    m_header = new PostDetailHeader(m_services.context, m_post, this);
    root->addWidget(m_header);

    ComposerStyle::ScrollingCard body(this);
    CardFrame *card = body.card();
    QVBoxLayout *sections = card->contentLayout();
    sections->setSpacing(16);

    m_title = new QLineEdit(card);
    m_title->setObjectName(u"title"_s);
    m_title->setPlaceholderText(u"Sans titre"_s);
    sections->addWidget(ComposerStyle::fieldRow(u"Titre interne"_s, m_title, card));

    auto *platforms = new QWidget(card);
    auto *platformLayout = new QVBoxLayout(platforms);
    platformLayout->setContentsMargins(0, 0, 0, 0);
    platformLayout->setSpacing(8);
    platformLayout->addWidget(ComposerStyle::kicker(u"Plateformes"_s, platforms));
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (SocialPlatform platform : SocialPlatforms::selectable()) {
        auto *chip = new PlatformChip(platform, false, platforms);
        // Each chip toggles its platform's variant; whether it shows as on is set in refresh(),
        // not by the click itself.
        connect(chip, &QAbstractButton::clicked, this, [this, platform] { togglePlatform(platform); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    platformLayout->addLayout(chipRow);
    sections->addWidget(platforms);

    m_variantsSection = new QWidget(card);
    auto *variantsLayout = new QVBoxLayout(m_variantsSection);
    variantsLayout->setContentsMargins(0, 0, 0, 0);
    variantsLayout->setSpacing(8);
    m_editor = new VariantEditor(5, 12, m_variantsSection);
    m_editor->setPlaceholderSource([](SocialPlatform) { return u"Texte"_s; });
    // The editor shows the text of the enabled variant for a platform, and an empty text for a
    // platform that is off.
    m_editor->setTextSource([this](SocialPlatform platform) {
        for (const PostVariant *variant : enabledVariants())
            if (variant->platform() == platform)
                return variant->text();
        return QString();
    });
    // A platform that is off, or has no variant, gets no mark; otherwise the variant's publish
    // state picks the mark.
    m_editor->setMarkSource([this](SocialPlatform platform) {
        for (const PostVariant *variant : enabledVariants()) {
            if (variant->platform() != platform)
                continue;
            switch (variant->publishState()) {
            case PublishState::pending:
                return VariantEditor::Mark::none;
            case PublishState::publishing:
                return VariantEditor::Mark::publishing;
            case PublishState::published:
                return VariantEditor::Mark::published;
            case PublishState::failed:
                return VariantEditor::Mark::failed;
            }
        }
        return VariantEditor::Mark::none;
    });
    variantsLayout->addWidget(m_editor);
    m_result = new QLabel(m_variantsSection);
    m_result->setObjectName(u"result"_s);
    m_result->setTextFormat(Qt::RichText);
    m_result->setOpenExternalLinks(true);
    m_result->setWordWrap(true);
    m_result->setFont(Theme::systemFont(12));
    variantsLayout->addWidget(m_result);
    // This row answers a variant whose publish outcome is unknown; refresh() shows it only when
    // the selected variant awaits the user.
    m_settle = new QWidget(m_variantsSection);
    m_settle->setObjectName(u"settleUnknownOutcome"_s);
    auto *settleLayout = new QHBoxLayout(m_settle);
    settleLayout->setContentsMargins(0, 0, 0, 0);
    settleLayout->setSpacing(8);
    m_alreadyPublished = new ThemedButton(u"Déjà publié"_s, ButtonKind::secondary, true, m_settle);
    m_alreadyPublished->setIcon(Symbols::icon(u"checkmark", themeColor(ColorToken::ink)));
    m_alreadyPublished->setToolTip(u"Le post est en ligne : il est noté publié, rien n'est envoyé."_s);
    m_publishAgain = new ThemedButton(u"Publier à nouveau"_s, ButtonKind::secondary, true, m_settle);
    m_publishAgain->setIcon(Symbols::icon(u"paperplane", themeColor(ColorToken::ink)));
    m_publishAgain->setToolTip(u"Le post n'est pas en ligne : il est envoyé une nouvelle fois."_s);
    // Not auto-default, so a focused button here does not become the dialog's default button that
    // Return would press.
    for (QPushButton *button : {m_alreadyPublished, m_publishAgain}) {
        button->setAutoDefault(false);
        settleLayout->addWidget(button);
    }
    settleLayout->addStretch(1);
    variantsLayout->addWidget(m_settle);
    sections->addWidget(m_variantsSection);

    m_date = new LocalDateTimeEdit(card);
    m_date->setObjectName(u"date"_s);
    // Stored when the edit ends, never on each keystroke or arrow step: the first digit of a date being typed
    // could otherwise name a past day, and the scheduler would publish the post at once.
    m_date->setKeyboardTracking(false);
    sections->addWidget(ComposerStyle::fieldRow(u"Date de publication"_s, m_date, card));
    m_dateError = ComposerStyle::errorLine(card);
    m_dateError->setObjectName(u"dateError"_s);
    sections->addWidget(m_dateError);

    m_media = new PostMediaSection(m_services.context, m_post, card);
    sections->addWidget(m_media);
    m_banners = new PreflightBanners(m_services.settings, card);
    sections->addWidget(m_banners);
    body.placeIn(root);

    // Hidden until refresh() finds a sentence to show for the post; its tint is chosen there.
    m_sentence = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::orange, this);
    m_sentence->setObjectName(u"postSentence"_s);
    m_sentence->hide();
    root->addWidget(m_sentence);
    m_error = ComposerStyle::errorLine(this);
    root->addWidget(m_error);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    m_delete = new ThemedButton(u"Supprimer"_s, ButtonKind::ghost, false, this);
    m_delete->setIcon(Symbols::icon(u"trash", themeColor(ColorToken::ink)));
    m_duplicate = new ThemedButton(u"Dupliquer"_s, ButtonKind::ghost, false, this);
    m_duplicate->setIcon(Symbols::icon(u"plus.square.on.square", themeColor(ColorToken::ink)));
    m_hint = new QLabel(postDetailDateHint(), this);
    m_hint->setObjectName(u"scheduleHint"_s);
    m_hint->setFont(Theme::systemFont(11));
    m_hint->setWordWrap(true);
    m_statusButton = new ThemedButton(QString(), ButtonKind::secondary, false, this);
    m_publish = new ThemedButton(u"Publier maintenant"_s, ButtonKind::primary, false, this);
    m_publish->setIcon(Symbols::icon(u"paperplane.fill", Qt::white));
    // The footer buttons are not auto-default either, so Return in a field presses none of them.
    for (QPushButton *button : {m_delete, m_duplicate, m_statusButton, m_publish})
        button->setAutoDefault(false);
    bar->addWidget(m_delete);
    bar->addWidget(m_duplicate);
    bar->addStretch(1);
    bar->addWidget(m_hint, 0);
    bar->addWidget(m_statusButton);
    bar->addWidget(m_publish);
    root->addLayout(bar);

    connect(m_header, &PostDetailHeader::closeRequested, this, &QDialog::reject);
    // textEdited fires only for the user's typing, not for setText in refresh(), so only real
    // edits are written to the post.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Post *p = post())
            p->setTitle(text);
    });
    connect(m_editor, &VariantEditor::tabClicked, this, &PostDetailSheet::selectPlatform);
    connect(m_editor, &VariantEditor::textEdited, this, &PostDetailSheet::editText);
    // dateTimeChanged also fires when refresh() sets the field; m_refreshing filters that out, so
    // m_dateEdited marks only the user's change.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_refreshing)
            m_dateEdited = true;
    });
    connect(m_date, &QDateTimeEdit::editingFinished, this, [this] { commitDate(m_date->dateTime()); });
    // A day picked in the popup ends the edit too; the time of day stays the field's.
    connect(m_date->calendarWidget(), &QCalendarWidget::clicked, this,
            [this](QDate day) { commitDate(localTimeAtWall(day, m_date->time())); });
    connect(m_delete, &QPushButton::clicked, this, &PostDetailSheet::requestDelete);
    connect(m_duplicate, &QPushButton::clicked, this, &PostDetailSheet::duplicate);
    // The status button schedules a draft and sends any other state back to draft;
    // refreshActions() shows it only for draft, scheduled or failed posts.
    connect(m_statusButton, &QPushButton::clicked, this, [this] {
        const Post *p = post();
        if (p && p->status() == PostStatus::draft)
            schedule();
        else
            backToDraft();
    });
    connect(m_publish, &QPushButton::clicked, this, &PostDetailSheet::publishNow);
    connect(m_alreadyPublished, &QPushButton::clicked, this, &PostDetailSheet::markSelectedPublished);
    connect(m_publishAgain, &QPushButton::clicked, this, &PostDetailSheet::publishSelectedAgain);
    // Any change in the model or in what the scheduler has in flight redraws the whole sheet.
    connect(&m_services.context, &ModelContext::didChange, this, &PostDetailSheet::refresh);
    connect(&m_services.scheduler, &PublishScheduler::inFlightChanged, this, &PostDetailSheet::refresh);

    // The sheet opens on the first enabled platform, or on none when no platform is on.
    const QList<PostVariant *> enabled = enabledVariants();
    m_selectedPlatform = enabled.isEmpty() ? std::nullopt : std::optional(enabled.first()->platform());
    refresh();
}

PostDetailSheet::~PostDetailSheet() = default;

Post *PostDetailSheet::post() const
{
    return m_services.context.model<Post>(m_post);
}

// Ordered by SocialPlatforms::selectable(), not by the post's own order, with at most one variant
// per platform: the first enabled variant of each platform wins. Platforms outside selectable()
// are left out.
QList<PostVariant *> PostDetailSheet::enabledVariants() const
{
    QList<PostVariant *> out;
    const Post *p = post();
    if (!p)
        return out;
    const QList<PostVariant *> variants = p->variants();
    for (SocialPlatform platform : SocialPlatforms::selectable()) {
        for (PostVariant *variant : variants) {
            if (variant->platform() == platform && variant->isEnabled()) {
                out.append(variant);
                break;
            }
        }
    }
    return out;
}

// Falls back to the first enabled variant when nothing is selected or the selected platform is
// off; returns nullptr only when no variant is enabled.
PostVariant *PostDetailSheet::selectedVariant() const
{
    const QList<PostVariant *> enabled = enabledVariants();
    for (PostVariant *variant : enabled)
        if (m_selectedPlatform && variant->platform() == *m_selectedPlatform)
            return variant;
    return enabled.isEmpty() ? nullptr : enabled.first();
}

// Finds the post's variant for a platform, creating it when missing. A new variant is inserted
// into the context switched off, with the post's body as its text, and appended to the post's
// variants. Returns nullptr only when the post is gone.
PostVariant *PostDetailSheet::variant(SocialPlatform platform)
{
    Post *p = post();
    if (!p)
        return nullptr;
    for (PostVariant *variant : p->variants())
        if (variant->platform() == platform)
            return variant;
    auto *made = m_services.context.insert(std::make_unique<PostVariant>(platform, p->body(), false));
    QList<PostVariant *> variants = p->variants();
    variants.append(made);
    p->setVariants(variants);
    return made;
}

PlatformChip *PostDetailSheet::chip(SocialPlatform platform) const
{
    for (PlatformChip *chip : m_chips)
        if (chip->platform() == platform)
            return chip;
    return nullptr;
}

// Switching a platform on selects it. Switching off the selected platform moves the selection to
// the first platform still on, or to none.
void PostDetailSheet::togglePlatform(SocialPlatform platform)
{
    PostVariant *toggled = variant(platform);
    if (!toggled)
        return;
    toggled->setIsEnabled(!toggled->isEnabled());
    if (toggled->isEnabled()) {
        m_selectedPlatform = platform;
    } else if (m_selectedPlatform == platform) {
        const QList<PostVariant *> enabled = enabledVariants();
        m_selectedPlatform = enabled.isEmpty() ? std::nullopt : std::optional(enabled.first()->platform());
    }
    refresh();
}

void PostDetailSheet::selectPlatform(SocialPlatform platform)
{
    m_selectedPlatform = platform;
    refresh();
}

// Only an enabled variant takes the text; an edit for a platform that is off is dropped.
void PostDetailSheet::editText(SocialPlatform platform, const QString &text)
{
    Post *p = post();
    if (!p)
        return;
    PostVariant *edited = nullptr;
    for (PostVariant *variant : enabledVariants())
        if (variant->platform() == platform)
            edited = variant;
    if (!edited)
        return;
    edited->setText(text);
    // The post's body follows the first enabled variant in the post's own order.
    for (PostVariant *variant : p->variants()) {
        if (!variant->isEnabled())
            continue;
        if (variant == edited)
            p->setBody(text);
        // The loop stops at the first enabled variant either way, so the body changes only when
        // that variant is the edited one.
        break;
    }
}

// True while this sheet's own publish or settle call runs, or while the scheduler has the post in
// flight for any other caller.
bool PostDetailSheet::isPublishing() const
{
    return m_publishing || m_services.scheduler.isInFlight(m_post);
}

// Reads the message back from the error line's accessible name; refresh() relies on this to know
// whether a reason is showing.
QString PostDetailSheet::errorText() const
{
    return m_error->accessibleName();
}

void PostDetailSheet::setError(const QString &message)
{
    ComposerStyle::setErrorText(m_error, message);
}

// Saves the context. On an Error it shows `what` with the reason and returns false; otherwise it
// clears the error line and returns true.
bool PostDetailSheet::saveOrReport(const QString &what)
{
    try {
        m_services.context.save();
    } catch (const Error &e) {
        setError(withReason(what + u" : "_s, e.message()));
        return false;
    }
    setError({});
    return true;
}

void PostDetailSheet::refresh()
{
    Post *p = post();
    if (!p) {
        // Deleted elsewhere: nothing left to show. After a deletion that could not be saved, the reason stays.
        if (errorText().isEmpty()) {
            reject();
            return;
        }
        // Only direct children are disabled, which disables what they hold as well. The error line
        // and header stay enabled, so the reason stays readable and the close button still works.
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != m_error && w != m_header)
                w->setEnabled(false);
        return;
    }
    // Set for the whole refresh so the field updates below are not taken for user edits; it is
    // cleared before refreshActions().
    m_refreshing = true;
    m_header->refresh();
    // The text is set only when it differs, so a title being typed keeps its cursor.
    if (m_title->text() != p->title())
        m_title->setText(p->title());
    for (PlatformChip *chip : std::as_const(m_chips)) {
        const QList<PostVariant *> variants = p->variants();
        const auto first = std::find_if(variants.begin(), variants.end(),
                                        [chip](const PostVariant *v) { return v->platform() == chip->platform(); });
        // A chip shows as on when the post's first variant for its platform, enabled or not, is
        // enabled.
        chip->setOn(first != variants.end() && (*first)->isEnabled());
    }

    const QList<PostVariant *> enabled = enabledVariants();
    QList<SocialPlatform> tabs;
    for (const PostVariant *variant : enabled)
        tabs.append(variant->platform());
    m_variantsSection->setVisible(!enabled.isEmpty());
    const PostVariant *selected = selectedVariant();
    // The tab is highlighted only when the selected platform is among those on. The editor still
    // shows the fallback selected variant: if the selected platform was switched off, no tab is
    // highlighted and the first enabled one is shown.
    const std::optional<SocialPlatform> highlighted = m_selectedPlatform && tabs.contains(*m_selectedPlatform)
                                                          ? m_selectedPlatform
                                                          : std::nullopt;
    m_editor->setState(tabs, highlighted, selected ? std::optional(selected->platform()) : std::nullopt);
    m_editor->refresh();

    QString result;
    if (selected) {
        // A failed variant with a message shows it as a warning. A published one shows a tick and
        // the publication time in local time, without a time when none is stored.
        if (selected->publishState() == PublishState::failed && selected->errorMessage()) {
            result = coloured(u"⚠ "_s + *selected->errorMessage(), QColor(0xD7, 0x26, 0x1E));
        } else if (selected->publishState() == PublishState::published) {
            const QString when = selected->publishedAt()
                                     ? QLocale().toString(selected->publishedAt()->toLocalTime(), u"d MMM yyyy HH:mm"_s)
                                     : QString();
            result = coloured(u"✓ "_s, themeColor(ColorToken::success))
                     + coloured(u"Publié "_s + when, themeColor(ColorToken::ink));
            // The permalink is parsed strictly and linked only if it is valid and has a scheme, so
            // a relative or malformed value is left out. The URL is fully encoded and HTML-escaped
            // before it goes into the href.
            const QUrl link(selected->permalink().value_or(QString()), QUrl::StrictMode);
            if (selected->permalink() && link.isValid() && !link.scheme().isEmpty())
                result +=
                    u"&nbsp;&nbsp;<a href=\"%1\" style=\"color:%2;font-weight:600\">Voir la publication</a>"_s.arg(
                        link.toString(QUrl::FullyEncoded).toHtmlEscaped(), themeColor(ColorToken::brand).name());
        }
    }
    m_result->setText(result);
    m_result->setVisible(!result.isEmpty());
    m_settle->setVisible(selected && SocialPublisher::awaitsUser(*selected));

    if (!m_dateEdited) // a date being typed is not overwritten by an unrelated change
        m_date->setDateTime(p->scheduledAt().value_or(m_services.clock()).toLocalTime());
    m_media->refresh();
    m_banners->setIssues(PublishIssue::checkPost(*p));
    if (const std::optional<QString> sentence = postSentence(*p)) {
        // Red for what failed, orange for what the post waits for.
        const bool failed = p->status() == PostStatus::failed || p->status() == PostStatus::partial;
        m_sentence->show(*sentence, u"exclamationmark.triangle.fill"_s,
                         failed ? StatusBanner::Tint::red : StatusBanner::Tint::orange);
    } else {
        m_sentence->hide();
    }
    m_refreshing = false;
    refreshActions();
}

// Stores the chosen time in UTC. m_dateEdited is cleared first, so the next refresh shows the
// stored value again. An unchanged date only clears the date error. A scheduled post refuses a
// past date: with the clock at 10:00 UTC, choosing 09:00 shows the error and puts the field back,
// while a draft would accept it.
void PostDetailSheet::commitDate(const QDateTime &chosen)
{
    m_dateEdited = false;
    Post *p = post();
    if (!p)
        return;
    const QDateTime when = chosen.toUTC();
    if (p->scheduledAt() == when) {
        ComposerStyle::setErrorText(m_dateError, {});
        return;
    }
    if (p->status() == PostStatus::scheduled && when < m_services.clock()) {
        ComposerStyle::setErrorText(
            m_dateError,
            u"Cette date est passée : choisis une date à venir, ou repasse la publication en brouillon."_s);
        // The reset of the field runs with m_refreshing set, so it is not marked as an edit; the
        // earlier value is restored afterwards instead of being forced to false.
        const bool refreshing = std::exchange(m_refreshing, true);
        m_date->setDateTime(p->scheduledAt().value_or(m_services.clock()).toLocalTime());
        m_refreshing = refreshing;
        return;
    }
    ComposerStyle::setErrorText(m_dateError, {});
    p->setScheduledAt(when);
    refreshActions();
}

void PostDetailSheet::done(int result)
{
    // Closing with a date still being edited keeps it, as leaving the field would.
    if (m_dateEdited)
        commitDate(m_date->dateTime());
    QDialog::done(result);
}

void PostDetailSheet::refreshActions()
{
    const Post *p = post();
    if (!p)
        return;
    const PostStatus status = p->status();
    const bool busy = isPublishing();
    m_delete->setEnabled(!busy);
    m_delete->setToolTip(busy ? u"Publication en cours : la suppression attend qu'elle se termine."_s : QString());

    const bool draft = status == PostStatus::draft;
    // Only scheduled or failed posts can go back to draft; for partial, publishing and published
    // posts the status button is hidden.
    const bool backable = status == PostStatus::scheduled || status == PostStatus::failed;
    m_statusButton->setVisible(draft || backable);
    m_statusButton->setText(draft ? u"Planifier"_s : u"Repasser en brouillon"_s);
    const bool hasDate = p->scheduledAt().has_value();
    const bool hasNetwork = hasEnabledNetwork(*p);
    // A post without a switched-on network would be "published" with nothing sent: it is neither scheduled nor
    // published, and the hint says why.
    const QString refusal = !hasNetwork ? noEnabledNetworkHint() : !hasDate ? postDetailDateHint() : QString();
    m_hint->setText(refusal);
    // A draft can be scheduled only with both a date and a network; in any other visible state the
    // button sends the post back to draft and stays enabled.
    m_statusButton->setEnabled(!draft || (hasDate && hasNetwork));
    m_statusButton->setToolTip(draft ? refusal : QString());
    // The hint shows for a draft, or for any post without a network, and only when there is a
    // refusal: a scheduled post with a network but no date shows none.
    m_hint->setVisible((draft || !hasNetwork) && !refusal.isEmpty());

    const bool hasProject = p->project() != nullptr;
    // Variants whose outcome is unknown are settled one by one above; "Publier maintenant" sends only the others.
    const QString waiting = SocialPublisher::awaitingUserHint(*p);
    // Publishing is allowed when no variant awaits the user, or when at least one variant can
    // still be sent besides those that do.
    const bool leftToSend = waiting.isEmpty() || SocialPublisher::hasVariantToSend(*p);
    m_publish->setEnabled(!busy && status != PostStatus::published && hasNetwork && hasProject && leftToSend);
    m_publish->setToolTip(!hasProject   ? u"Ce post n'est rattaché à aucun projet : il ne peut pas être publié."_s
                          : !hasNetwork ? noEnabledNetworkHint()
                                        : waiting);
    m_publish->setText(busy ? u"Publication…"_s : u"Publier maintenant"_s);
    m_alreadyPublished->setEnabled(!busy);
    // Publishing again sends the post, so like "Publier maintenant" it needs a project; marking it
    // published sends nothing and needs none.
    m_publishAgain->setEnabled(!busy && hasProject);
}

// Needs a date and a switched-on network, as the status button's enabling does. The status change
// and acceptProposal are applied before saving; on a failed save the error shows, and no usage
// event is sent and no refresh happens.
void PostDetailSheet::schedule()
{
    Post *p = post();
    if (!p || !p->scheduledAt() || !hasEnabledNetwork(*p))
        return;
    p->setStatus(PostStatus::scheduled);
    p->acceptProposal();
    if (!saveOrReport(u"La planification n'a pas pu être enregistrée"_s))
        return;
    // usageEvents is optional; the event is reported only when a callback was given.
    if (m_services.usageEvents)
        m_services.usageEvents(u"post_scheduled"_s, {{u"source"_s, u"detail"_s}, {u"count"_s, u"1"_s}});
    refresh();
}

void PostDetailSheet::backToDraft()
{
    Post *p = post();
    if (!p)
        return;
    p->setStatus(PostStatus::draft);
    // Refreshes even when the save fails, so the sheet shows the status now in the context next to
    // the error.
    saveOrReport(u"Le retour en brouillon n'a pas pu être enregistré"_s);
    refresh();
}

void PostDetailSheet::publishNow()
{
    Post *p = post();
    // Checking the button's enabled state applies all of refreshActions' conditions to any caller,
    // not only to a click.
    if (!p || !m_publish->isEnabled())
        return;
    p->acceptProposal();
    // m_publishing is set before the publish starts, so the button reads "Publication…" and the
    // busy rules apply at once. The returned task is not awaited here.
    m_publishing = true;
    refreshActions();
    runPublish(m_post);
}

void PostDetailSheet::markSelectedPublished()
{
    PostVariant *selected = selectedVariant();
    // The same checks as the settle row's visibility, repeated because the selection or state may
    // have changed since the row was shown.
    if (!selected || isPublishing() || !SocialPublisher::awaitsUser(*selected))
        return;
    runSettle(selected->platform(), UnknownOutcomeAnswer::alreadyPublished);
}

void PostDetailSheet::publishSelectedAgain()
{
    PostVariant *selected = selectedVariant();
    if (!selected || !m_publishAgain->isEnabled() || !SocialPublisher::awaitsUser(*selected))
        return;
    if (Post *p = post())
        p->acceptProposal();
    runSettle(selected->platform(), UnknownOutcomeAnswer::publishAgain);
}

// The QPointer detects the sheet being destroyed during the await; after it, every member is
// reached through self. The result is saved only once the scheduler returns.
QCoro::Task<> PostDetailSheet::runSettle(SocialPlatform platform, UnknownOutcomeAnswer answer)
{
    QPointer<PostDetailSheet> self(this);
    m_publishing = true;
    refreshActions();
    // The scheduler asks the backend when it holds the post, and records the answer whether or not this sheet is
    // still open.
    co_await m_services.scheduler.settleUnknownOutcome(m_post, platform, answer);
    if (!self)
        co_return;
    self->m_publishing = false;
    self->saveOrReport(answer == UnknownOutcomeAnswer::alreadyPublished ? u"Le post n'a pas pu être noté publié"_s
                                                                        : u"Ta réponse n'a pas pu être enregistrée"_s);
    self->refresh();
}

// The identifier is taken by value, so the coroutine frame keeps its own copy across the await.
QCoro::Task<> PostDetailSheet::runPublish(PersistentIdentifier id)
{
    QPointer<PostDetailSheet> self(this);
    // The scheduler publishes and records the outcome on the post, whether or not this sheet is still open.
    co_await m_services.scheduler.publishNow(id);
    if (!self)
        co_return;
    self->m_publishing = false;
    self->refresh();
}

void PostDetailSheet::duplicate()
{
    const Post *p = post();
    if (!p)
        return;
    Post *copy = nullptr;
    try {
        // The copy is dated from the services clock; a failure to create it is reported and
        // nothing is saved.
        copy = PostDuplication::duplicate(m_services.context, *p, m_services.clock());
    } catch (const Error &e) {
        setError(u"La copie n'a pas pu être créée : "_s + e.message());
        return;
    }
    // On a failed save, the copy and its variants are deleted from the context again. On success
    // the copy's identifier is emitted and the sheet closes with accept.
    if (!saveOrReport(u"La copie n'a pas pu être enregistrée"_s)) {
        for (PostVariant *variant : copy->variants())
            m_services.context.deleteObject(variant);
        m_services.context.deleteObject(copy);
        return;
    }
    Q_EMIT duplicated(copy->persistentModelID());
    accept();
}

void PostDetailSheet::requestDelete()
{
    // Ignored while publishing, or while a confirmation is already open, so a second request opens
    // no second box.
    if (isPublishing() || m_confirmation)
        return;
    m_confirmation = new QMessageBox(QMessageBox::Warning, u"Supprimer cette publication ?"_s,
                                     u"Supprimer cette publication ?"_s, QMessageBox::NoButton, this);
    m_confirmation->setInformativeText(
        u"Elle disparaîtra du calendrier. Les posts déjà publiés restent sur les réseaux."_s);
    QPushButton *confirm = m_confirmation->addButton(u"Supprimer"_s, QMessageBox::DestructiveRole);
    m_confirmation->addButton(u"Annuler"_s, QMessageBox::RejectRole);
    m_confirmation->setWindowModality(Qt::WindowModal);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_confirmation, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *button) {
        if (button == confirm)
            confirmDelete();
    });
    // open() returns at once; the choice arrives through buttonClicked, and the box deletes itself
    // when closed.
    m_confirmation->open();
}

// Rechecks the post and publishing, since either may change while the box is open. When the save
// fails, refresh() no longer finds the post but finds the error set, so it disables the sheet
// instead of closing and the reason stays readable.
void PostDetailSheet::confirmDelete()
{
    Post *p = post();
    if (!p || isPublishing())
        return;
    m_services.context.deleteObject(p);
    if (!saveOrReport(u"La suppression n'a pas pu être enregistrée (nouvel essai automatique)"_s)) {
        refresh();
        return;
    }
    accept();
}

} // namespace vesko
