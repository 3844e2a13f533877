/*
 * Keeps the studio page's working data and applies its rules without any widget. Each setter
 * returns early when the value is unchanged; otherwise it stores it, emits changed() with the
 * touched fields and, when the preview depends on the value, renderRequested(), whose flag says
 * whether the template thumbnails must be redrawn too. appear() and setProject() seed texts,
 * screenshots and site address from the project and its brand kit through applyProject().
 * Screenshot edits all end in screenshotsEdited(), which asks for a render only when the count or
 * the selection moved. The static helpers build styles, post texts, composer seeds and file names
 * from the values they are given.
 */
#include "ui/studio/StudioState.h"

#include "ai/WebsitePage.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

// Compares eyebrow, headline, subtext, stat and call to action; setContent uses it to skip a
// content equal to the one held.
bool sameContent(const VisualContent &a, const VisualContent &b)
{
    return a.eyebrow == b.eyebrow && a.headline == b.headline && a.subtext == b.subtext && a.stat == b.stat
           && a.callToAction == b.callToAction;
}

// The switch covers each template; the trailing return gives an empty title for a value outside
// the enum.
QString StudioState::templateTitle(VisualTemplate visualTemplate)
{
    switch (visualTemplate) {
    case VisualTemplate::announcement:
        return u"Annonce"_s;
    case VisualTemplate::productDesktop:
        return u"Produit Mac"_s;
    case VisualTemplate::productMobile:
        return u"Produit iPhone"_s;
    case VisualTemplate::stat:
        return u"Chiffre clé"_s;
    case VisualTemplate::quote:
        return u"Citation"_s;
    case VisualTemplate::liquidGlass:
        return u"Liquid Glass"_s;
    case VisualTemplate::dockIcon:
        return u"Icône Dock"_s;
    case VisualTemplate::notification:
        return u"Notification"_s;
    case VisualTemplate::features:
        return u"Avantages"_s;
    case VisualTemplate::appStore:
        return u"Fiche app"_s;
    }
    return {};
}

QString StudioState::formatLabel(VisualFormat format)
{
    switch (format) {
    case VisualFormat::square:
        return u"Carré"_s;
    case VisualFormat::portrait:
        return u"Portrait"_s;
    case VisualFormat::story:
        return u"Story"_s;
    case VisualFormat::landscape:
        return u"Paysage"_s;
    }
    return {};
}

StudioState::StudioState(ModelContext &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

QList<PersistentIdentifier> StudioState::projects() const
{
    QList<PersistentIdentifier> out;
    // No filter, sorted by creation date ascending; identifiers are returned so callers resolve
    // projects through the store themselves.
    const QList<Project *> all = m_store.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    for (const Project *p : all)
        out.append(p->persistentModelID());
    return out;
}

// Resolves the identifier on every call: a project missing from the store or marked deleted reads
// as nullptr while m_project stays set, which is how the view notices a deletion.
Project *StudioState::project() const
{
    if (!m_project)
        return nullptr;
    Project *p = m_store.model<Project>(*m_project);
    return p && !p->isDeleted() ? p : nullptr;
}

// Without a chosen project, picks the earliest one. The first pass fills only what is empty and
// renders without thumbnails; when the project was chosen here, the change is announced and
// everything is seeded again with thumbnails.
void StudioState::appear()
{
    const bool firstChoice = !m_project;
    if (firstChoice) {
        const QList<PersistentIdentifier> all = projects();
        if (!all.isEmpty())
            m_project = all.first();
    }
    applyProject(false);
    Q_EMIT renderRequested(false);
    if (firstChoice && m_project) {
        Q_EMIT changed(Field::project);
        applyProject(true);
        Q_EMIT renderRequested(true);
    }
}

// An equal identifier, or none twice, does nothing, so re-selecting the current project keeps
// edited texts.
void StudioState::setProject(const std::optional<PersistentIdentifier> &project)
{
    if (project == m_project)
        return;
    m_project = project;
    Q_EMIT changed(Field::project);
    applyProject(true);
    Q_EMIT renderRequested(true);
}

void StudioState::applyProject(bool reset)
{
    const Project *p = project();
    // With no project or a deleted one, nothing is seeded and no signal goes out.
    if (!p)
        return;
    Fields touched;
    const BrandKit *kit = p->brandKit();
    // Screenshots come from the brand kit's assets in order, the selection back to the first; a
    // project without a kit ends with an empty list.
    if (reset || m_screenshots.isEmpty()) {
        QList<QByteArray> shots;
        if (kit) {
            for (const BrandAsset *asset : kit->screenshots())
                shots.append(asset->data());
        }
        m_screenshots = shots;
        m_selectedShot = 0;
        touched |= Field::screenshots;
    }
    if (reset || m_siteURL.isEmpty()) {
        const std::optional<QUrl> url = WebsitePage::normalizedURL(p->websiteURL());
        m_siteURL = url && !url->host().isEmpty() ? url->host() : p->websiteURL();
        touched |= Field::siteURL;
    }
    // The texts are seeded only when the headline is empty. Headline order: the kit's first
    // slogan, then the tagline, then the name; subtext and call to action come only from the kit,
    // and stat stays at its default.
    if (reset || m_content.headline.isEmpty()) {
        VisualContent seeded;
        seeded.eyebrow = p->name().toUpper();
        if (kit && !kit->slogans().isEmpty())
            seeded.headline = kit->slogans().first();
        else if (!p->tagline().isEmpty())
            seeded.headline = p->tagline();
        else
            seeded.headline = p->name();
        if (kit && !kit->valueProps().isEmpty())
            seeded.subtext = kit->valueProps().first();
        if (kit && !kit->callsToAction().isEmpty())
            seeded.callToAction = kit->callsToAction().first();
        m_content = seeded;
        touched |= Field::content;
    }
    // One signal carries every seeded field; nothing is emitted when reset is false and nothing
    // was empty.
    if (touched)
        Q_EMIT changed(touched);
}

void StudioState::setContent(const VisualContent &content)
{
    if (sameContent(content, m_content))
        return;
    m_content = content;
    Q_EMIT changed(Field::content);
    Q_EMIT renderRequested(true);
}

void StudioState::setTemplate(VisualTemplate visualTemplate)
{
    if (visualTemplate == m_template)
        return;
    m_template = visualTemplate;
    Q_EMIT changed(Field::visualTemplate);
    // A new template redraws the preview but asks no thumbnail refresh; content and format changes
    // ask for both.
    Q_EMIT renderRequested(false);
}

void StudioState::setFormat(VisualFormat format)
{
    if (format == m_format)
        return;
    m_format = format;
    Q_EMIT changed(Field::format);
    Q_EMIT renderRequested(true);
}

void StudioState::setBrief(const QString &brief)
{
    if (brief == m_brief)
        return;
    m_brief = brief;
    Q_EMIT changed(Field::brief);
}

void StudioState::setSiteURL(const QString &siteURL)
{
    if (siteURL == m_siteURL)
        return;
    m_siteURL = siteURL;
    Q_EMIT changed(Field::siteURL);
}

// changed() always goes out so the screenshot panel rebuilds; a render is asked only when
// something the visual uses moved. Selecting the shot already selected emits changed() but no
// render.
void StudioState::screenshotsEdited(int previousCount, int previousSelection)
{
    Q_EMIT changed(Field::screenshots);
    if (previousCount != m_screenshots.size() || previousSelection != m_selectedShot)
        Q_EMIT renderRequested(true);
}

void StudioState::selectShot(int index)
{
    // An index out of range is ignored without any signal.
    if (index < 0 || index >= m_screenshots.size())
        return;
    const int before = m_selectedShot;
    m_selectedShot = index;
    screenshotsEdited(int(m_screenshots.size()), before);
}

void StudioState::removeScreenshot(int index)
{
    if (index < 0 || index >= m_screenshots.size())
        return;
    const int count = int(m_screenshots.size());
    const int before = m_selectedShot;
    m_screenshots.removeAt(index);
    // With A, B, C and C selected (2), removing A makes it 1, still on C.
    if (index < m_selectedShot)
        --m_selectedShot;
    // Removing the selected last shot moves the selection to the new last: three shots, 2
    // selected, 2 removed gives 1. Removing the only shot gives max(0, min(0, -1)) = 0, past the
    // end of the empty list.
    m_selectedShot = std::max(0, std::min(m_selectedShot, int(m_screenshots.size()) - 1));
    screenshotsEdited(count, before);
}

void StudioState::appendCaptured(const QList<QByteArray> &images)
{
    const int count = int(m_screenshots.size());
    const int before = m_selectedShot;
    m_screenshots.append(images);
    // The old count is the index of the first new image; with an empty capture it points past the
    // end, so no screenshot is used.
    m_selectedShot = count;
    screenshotsEdited(count, before);
    // The template switch comes after the screenshot signal and emits its own changed() and render
    // request.
    if (m_template == VisualTemplate::announcement)
        setTemplate(VisualTemplate::productDesktop);
}

void StudioState::appendImported(const QList<QByteArray> &images)
{
    const int count = int(m_screenshots.size());
    const int before = m_selectedShot;
    m_screenshots.append(images);
    // The list is empty only when nothing was there and nothing came; then the selection stays.
    if (!m_screenshots.isEmpty())
        m_selectedShot = int(m_screenshots.size()) - 1;
    screenshotsEdited(count, before);
}

void StudioState::appendDropped(const QList<QByteArray> &images)
{
    // An empty drop emits nothing at all.
    if (images.isEmpty())
        return;
    const int count = int(m_screenshots.size());
    m_screenshots.append(images);
    // The selection is passed as its own previous value, so only a longer list triggers a render.
    screenshotsEdited(count, m_selectedShot);
}

// Clearing a previous failure goes out in the same signal as the new operation, so the banner and
// the busy state change together.
void StudioState::begin(Working working)
{
    Fields touched = Field::working;
    if (m_error) {
        m_error.reset();
        touched |= Field::error;
    }
    m_working = working;
    Q_EMIT changed(touched);
}

void StudioState::finish()
{
    // Finishing when nothing runs emits nothing.
    if (!m_working)
        return;
    m_working.reset();
    Q_EMIT changed(Field::working);
}

void StudioState::fail(const QString &message)
{
    m_error = message;
    m_working.reset();
    // Stops the operation and shows the failure in one signal.
    Q_EMIT changed(Fields(Field::error) | Field::working);
}

void StudioState::report(const QString &message)
{
    m_error = message;
    Q_EMIT changed(Field::error);
}

std::optional<VisualStyle> StudioState::makeStyle() const
{
    return makeStyle(project(), m_screenshots, m_selectedShot);
}

// A brand kit gives colours, fonts and logo (no logo gives empty bytes); without a kit, the
// project's colour is primary and fixed colours and fonts fill the rest. The screenshot is set
// only for an index in range, so a selection past the end leaves it unset.
std::optional<VisualStyle> StudioState::makeStyle(const Project *project, const QList<QByteArray> &screenshots,
                                                  int selectedShot)
{
    if (!project)
        return std::nullopt;
    VisualStyle style;
    style.brandName = project->name();
    if (const BrandKit *kit = project->brandKit()) {
        style.primaryHex = kit->primaryColorHex();
        style.secondaryHex = kit->secondaryColorHex();
        style.accentHex = kit->accentColorHex();
        style.backgroundHex = kit->backgroundColorHex();
        style.headlineFontName = kit->headlineFont();
        style.bodyFontName = kit->bodyFont();
        style.logoData = kit->logoData().value_or(QByteArray());
    } else {
        style.primaryHex = project->colorHex();
        style.secondaryHex = u"1F1B16"_s;
        style.accentHex = u"FFD166"_s;
        style.backgroundHex = u"141210"_s;
        style.headlineFontName = u"SF Pro Display"_s;
        style.bodyFontName = u"SF Pro Text"_s;
    }
    if (selectedShot >= 0 && selectedShot < screenshots.size())
        style.screenshot = screenshots.at(selectedShot);
    return style;
}

bool StudioState::aiActionsEnabled(bool defaultProviderUsable, const QString &brief, std::optional<Working> working)
{
    // Only emptiness is tested: a brief of spaces counts.
    return defaultProviderUsable && !brief.isEmpty() && !working;
}

bool StudioState::aiActionsEnabled(bool defaultProviderUsable) const
{
    return aiActionsEnabled(defaultProviderUsable, m_brief, m_working);
}

bool StudioState::canCapture() const
{
    // The address is normalised again on each call, so a text edit changes the answer at once.
    return !m_working && WebsitePage::normalizedURL(m_siteURL).has_value();
}

bool StudioState::showsCaptureWarning() const
{
    // Only the two device templates warn, and only with no screenshot at all; a selection past the
    // end does not warn.
    return (m_template == VisualTemplate::productDesktop || m_template == VisualTemplate::productMobile)
           && m_screenshots.isEmpty();
}

QString StudioState::postText(const VisualContent &content)
{
    // Headline "A", empty subtext and call to action "B" give "A\n\nB".
    QStringList parts;
    for (const QString &part : {content.headline, content.subtext, content.callToAction}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u"\n\n"_s);
}

QMap<SocialPlatform, QString> StudioState::fullPostTexts(const PostDraft &draft, const VisualContent &copy)
{
    QMap<SocialPlatform, QString> out;
    // Each selectable platform is matched by its raw value; a draft holding a variant for one
    // platform gives that text there and the copy's subtext to the rest.
    for (SocialPlatform platform : SocialPlatforms::selectable()) {
        const QString raw = rawValue(platform);
        const auto variant = std::find_if(draft.variants.cbegin(), draft.variants.cend(),
                                          [&raw](const PostDraft::Variant &v) { return v.platform == raw; });
        out.insert(platform, variant != draft.variants.cend() ? variant->text : copy.subtext);
    }
    return out;
}

StudioComposerSeed StudioState::postSeed(const PersistentIdentifier &project, const VisualContent &content,
                                         const QByteArray &jpeg)
{
    StudioComposerSeed seed;
    // A new UUID per call, so two hand-offs of the same visual still differ.
    seed.id = QUuid::createUuid();
    seed.project = project;
    seed.title = content.headline;
    const QString text = postText(content);
    for (SocialPlatform platform : SocialPlatforms::selectable())
        seed.texts.insert(platform, text);
    seed.images.append(AIGeneratedImage{jpeg, u"image/jpeg"_s});
    return seed;
}

// Slashes, backslashes and control characters become '-', then spaces and leading dots go: "
// ../Ma/App " gives "..-Ma-App", then "-Ma-App". A name of only dots or spaces ends empty and
// gives "VeskoDesk".
QString StudioState::exportFileName(const std::optional<QString> &projectName, VisualTemplate visualTemplate)
{
    QString name;
    if (projectName) {
        for (const QChar c : *projectName)
            name.append(c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ? u'-' : c);
        name = name.trimmed();
        while (name.startsWith(u'.'))
            name.remove(0, 1);
        name = name.trimmed();
    }
    if (name.isEmpty())
        name = u"VeskoDesk"_s;
    return name + u" - "_s + rawValue(visualTemplate) + u".png"_s;
}

} // namespace vesko
