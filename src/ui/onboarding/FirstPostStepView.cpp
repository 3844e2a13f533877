/*
 * Builds the first-post step: with a target project, a card holding the project badge, platform
 * chips, the AI panel when an AI service exists, a title field, the variant editor and the date;
 * without one, a card offering to create a project. The texts live in a ComposerTexts owned by the
 * view; its changed signal brings the title field in line and calls refresh, which pushes the
 * chips' states, the chosen platforms and the selected variant to the panel and editor and enables
 * Planifier through canSchedule. schedule() builds a NewPost from the texts, platforms, date and
 * generated images and saves it.
 */
#include "ui/onboarding/FirstPostStepView.h"

#include "model/Project.h"
#include "model/WholeMinute.h"
#include "model/store/ModelContext.h"
#include "ui/common/FieldRow.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/common/LocalDateTimeEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/AIDraftPanel.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/NewPost.h"
#include "ui/composer/VariantEditor.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

FirstPostStepView::FirstPostStepView(OnboardingServices services, std::optional<PersistentIdentifier> project,
                                     FirstPostCallbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_project(std::move(project))
    , m_callbacks(std::move(callbacks))
    , m_texts(new ComposerTexts(this))
{
    // Tomorrow at the same time, on the minute.
    m_scheduledAt = nextWholeMinute(QDateTime::currentDateTime().addDays(1));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new StepScaffold(u"Étape 5 sur 5"_s, u"Planifie ta première publication"_s,
                                      u"Écris une fois, choisis les plateformes, pose une date. VeskoDesk s'occupera "
                                      u"de la décliner et de publier."_s,
                                      this);
    layout->addWidget(scaffold);

    // The card is built for the project found now; schedule looks it up again when saving.
    Project *target = targetProject();
    // The project's linked networks when it has any; the editor opens on Instagram when it is among them.
    m_platforms = NewPost::initialPlatforms(target);
    // Without Instagram among them, followSelection, given no current variant, picks one from the
    // chosen platforms.
    m_selectedVariant = m_platforms.contains(SocialPlatform::instagram)
                            ? std::optional(SocialPlatform::instagram)
                            : NewPost::followSelection(std::nullopt, selectedPlatforms());
    if (target) {
        auto *card = new CardFrame(22, false, scaffold);
        QVBoxLayout *column = card->contentLayout();
        column->setSpacing(12);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(new ProjectBadge(m_services.store, *target, 26, 7, card));
        header->addWidget(guideLabel(target->name(), 13, QFont::DemiBold, ColorToken::ink, card));
        header->addStretch(1);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        // One chip per selectable platform, on when already chosen; m_chips keeps them for refresh
        // and chip().
        for (SocialPlatform platform : SocialPlatforms::selectable()) {
            auto *chip = new PlatformChip(platform, m_platforms.contains(platform), card);
            connect(chip, &QAbstractButton::clicked, this, [this, platform] { toggle(platform); });
            chips->addWidget(chip);
            m_chips.append(chip);
        }
        header->addLayout(chips);
        column->addLayout(header);

        if (m_services.ai) {
            m_panel = new AIDraftPanel(*m_services.ai, m_services.store, target->persistentModelID(), *m_texts, false,
                                       card);
            connect(m_panel, &AIDraftPanel::connectAIRequested, this, [this] { m_callbacks.onNeedAI(); });
            connect(m_panel, &AIDraftPanel::imageGenerated, this, [this](const AIGeneratedImage &image) {
                // Generated images accumulate; the panel is handed the whole list and the post
                // takes it at save time.
                m_images.append(image);
                m_panel->setImages(m_images);
            });
            column->addWidget(m_panel);
        }

        m_title = new QLineEdit;
        m_title->setPlaceholderText(u"Annonce de lancement"_s);
        column->addWidget(new FieldRow(u"Titre interne"_s, m_title, card));
        // textEdited fires on the user's edits only, so the setText in the changed handler does
        // not come back here.
        connect(m_title, &QLineEdit::textEdited, m_texts, &ComposerTexts::setTitle);

        m_editor = new VariantEditor(4, 10, card);
        // The editor reads each platform's text through this source, so it shows what
        // ComposerTexts holds after every change.
        m_editor->setTextSource([this](SocialPlatform platform) { return m_texts->platformText(platform); });
        connect(m_editor, &VariantEditor::tabClicked, this, &FirstPostStepView::selectVariant);
        connect(m_editor, &VariantEditor::textEdited, this, [this](SocialPlatform platform, const QString &text) {
            m_texts->editPlatformText(platform, text, selectedPlatforms());
        });
        column->addWidget(m_editor);
        // The step opens ready for the post's text: the guide gives the step the focus, the text box takes it.
        setFocusProxy(m_editor->field());

        m_date = new LocalDateTimeEdit(card);
        m_date->setDateTime(m_scheduledAt);
        // The user's date goes straight into m_scheduledAt; setScheduledAt writes both the value
        // and this field.
        connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &when) { m_scheduledAt = when; });
        column->addWidget(new FieldRow(u"Date"_s, m_date, card));
        scaffold->contentLayout()->addWidget(card);
    } else {
        auto *card = new CardFrame(18, false, scaffold);
        card->contentLayout()->setSpacing(12);
        auto *text = guideLabel(u"Il faut un projet pour planifier une publication."_s, 13, QFont::Normal,
                                ColorToken::ink, card);
        text->setFont(Theme::font(FontToken::appBody));
        card->contentLayout()->addWidget(text);
        auto *create = new ThemedButton(u"Créer un projet"_s, ButtonKind::secondary, false, card);
        connect(create, &QPushButton::clicked, this, [this] { m_callbacks.onNeedProject(); });
        card->contentLayout()->addWidget(create, 0, Qt::AlignLeft);
        scaffold->contentLayout()->addWidget(card);
    }

    m_error = guideLabel(QString(), 12, QFont::Normal, ColorToken::ink, scaffold);
    QPalette red = m_error->palette();
    // A fixed red on the palette's WindowText, which the label's text uses; it does not change
    // with the theme.
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_error->setPalette(red);
    m_error->hide();
    scaffold->contentLayout()->addWidget(m_error);

    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    connect(back, &QPushButton::clicked, this, [this] { m_callbacks.onBack(); });
    auto *later = new ThemedButton(u"Plus tard"_s, ButtonKind::ghost, false, scaffold);
    connect(later, &QPushButton::clicked, this, [this] { m_callbacks.onSkip(); });
    m_schedule = new ThemedButton(u"Planifier"_s, ButtonKind::primary, false, scaffold);
    connect(m_schedule, &QPushButton::clicked, this, &FirstPostStepView::schedule);
    // Return from any field (the date's too) schedules; inside the text box it makes a new line.
    scaffold->setMainButton(m_schedule);
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(later);
    scaffold->footerLayout()->addWidget(m_schedule);

    connect(m_texts, &ComposerTexts::changed, this, [this] {
        // Writing only on a difference leaves the text being typed, and its cursor, alone.
        if (m_title && m_title->text() != m_texts->title())
            m_title->setText(m_texts->title());
        refresh();
    });
    refresh();
}

Project *FirstPostStepView::targetProject() const
{
    // A given project that can no longer be found falls through to the oldest one.
    if (m_project)
        if (Project *given = m_services.store.model<Project>(*m_project))
            return given;
    // All projects sorted by creation date, so the first is the oldest; none gives null.
    const QList<Project *> projects = m_services.store.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    return projects.isEmpty() ? nullptr : projects.first();
}

QList<SocialPlatform> FirstPostStepView::selectedPlatforms() const
{
    QList<SocialPlatform> selected;
    // Walking the selectable list rather than the set gives the chips' order, which a QSet does
    // not keep.
    for (SocialPlatform platform : SocialPlatforms::selectable())
        if (m_platforms.contains(platform))
            selected.append(platform);
    return selected;
}

void FirstPostStepView::setScheduledAt(const QDateTime &when)
{
    m_scheduledAt = when;
    // m_date is null without a project; the value is still kept.
    if (m_date)
        m_date->setDateTime(when);
}

bool FirstPostStepView::canSchedule() const
{
    // m_saving stops a second Planifier while a save is under way.
    if (!targetProject() || m_saving)
        return false;
    // Line breaks or spaces alone are no text: the publication would refuse such a post as empty.
    const QList<SocialPlatform> selected = selectedPlatforms();
    // True when at least one chosen platform has text; with no platform chosen, false.
    return std::any_of(selected.begin(), selected.end(),
                       [this](SocialPlatform platform) { return m_texts->hasText(platform); });
}

QString FirstPostStepView::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

PlatformChip *FirstPostStepView::chip(SocialPlatform platform) const
{
    for (PlatformChip *chip : m_chips)
        if (chip->platform() == platform)
            return chip;
    return nullptr;
}

void FirstPostStepView::toggle(SocialPlatform platform)
{
    if (m_platforms.contains(platform))
        m_platforms.remove(platform);
    else
        m_platforms.insert(platform);
    // The editor leaves a platform turned off for the first one left, and shows the first one turned on when it
    // showed none: a chosen platform always has its text box.
    m_selectedVariant = NewPost::followSelection(m_selectedVariant, selectedPlatforms());
    refresh();
}

void FirstPostStepView::selectVariant(SocialPlatform platform)
{
    m_selectedVariant = platform;
    refresh();
}

void FirstPostStepView::schedule()
{
    Project *target = targetProject();
    // canSchedule checks the project again, but target is needed below.
    if (!target || !canSchedule() || !isEnabled())
        return;
    // The refresh turns Planifier off for the whole save.
    m_saving = true;
    refresh();
    NewPost post(*m_texts, selectedPlatforms(), m_scheduledAt, PostStatus::scheduled);
    post.images = m_images;
    const NewPost::Saved saved = post.save(m_services.store, *target);
    if (!saved.post) {
        // Nothing is marked: the user can try again.
        m_error->setText(saved.error);
        m_error->show();
        m_saving = false;
        refresh();
        return;
    }
    m_error->hide();
    m_services.progress.markCompleted(OnboardingStep::firstPost);
    // On success m_saving stays true, so Planifier stays off while the guide moves on.
    m_callbacks.onContinue();
}

void FirstPostStepView::refresh()
{
    const QList<SocialPlatform> selected = selectedPlatforms();
    for (PlatformChip *chip : std::as_const(m_chips))
        chip->setOn(m_platforms.contains(chip->platform()));
    if (m_panel)
        m_panel->setPlatforms(selected);
    if (m_editor) {
        m_editor->setState(selected, m_selectedVariant, m_selectedVariant);
        m_editor->refresh();
    }
    // Recomputed on each refresh, as texts, platforms and the saving flag all feed it.
    m_schedule->setEnabled(canSchedule());
}

} // namespace vesko
