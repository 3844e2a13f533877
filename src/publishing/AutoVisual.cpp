/*
 * Builds the content and style of an automatic post visual from a post and its project, draws it
 * as a JPEG and attaches it as a new medium. firstGraphemes and withoutEmoji work on whole
 * grapheme clusters. needsVisual gates both attaching paths: the synchronous one draws on the
 * calling thread, while the coroutine copies content and style, draws on the thread pool, then
 * checks liveness, the post and eligibility again before attach.
 */
#include "publishing/AutoVisual.h"

#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/PublishingLog.h"
#include "render/visual/VisualContent.h"
#include "render/visual/VisualOutput.h"
#include "render/visual/VisualStyle.h"

#include <QCoroFuture>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unicode/uchar.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF, CR, vertical tab, form feed, next line and the line and paragraph separators each end a
    // line; CRLF therefore leaves an empty line between, which summaryLine skips.
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isTrimmedSpace(line.at(start)))
        ++start;
    while (end > start && isTrimmedSpace(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

// Returns at least one entry: empty text gives one empty line, and a trailing break gives an empty
// last line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    lines.append(current);
    return lines;
}

// A cluster counts as emoji when any of its code points has the ICU Emoji_Presentation property.
bool hasEmojiPresentation(QStringView cluster)
{
    for (const char32_t scalar : cluster.toUcs4()) {
        if (u_hasBinaryProperty(UChar32(scalar), UCHAR_EMOJI_PRESENTATION))
            return true;
    }
    return false;
}

QString withoutEmoji(const QString &text)
{
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns −1 past the end, ending the loop; each step keeps or drops the whole
    // cluster between two boundaries.
    while (finder.toNextBoundary() > 0) {
        const qsizetype end = finder.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (!hasEmojiPresentation(cluster))
            out.append(cluster);
        start = end;
    }
    return out;
}

QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() > 0)
        ++seen;
    // Fewer than count clusters returns the whole text, else it is cut at the count-th boundary.
    // Example: 60 on a 10-grapheme text returns all 10.
    return seen < count ? text : text.left(finder.position());
}

QString callToAction(const QString &website)
{
    QString address = website;
    // remove drops every occurrence case-sensitively, so an upper-case scheme stays; slashes are
    // then trimmed from both ends.
    address.remove(u"https://"_s, Qt::CaseSensitive);
    address.remove(u"http://"_s, Qt::CaseSensitive);
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && address.at(start) == u'/')
        ++start;
    while (end > start && address.at(end - 1) == u'/')
        --end;
    return address.mid(start, end - start);
}

// JPEG bytes, or nothing when the renderer fails. Any thread.
std::optional<QByteArray> drawJPEG(VisualTemplate visualTemplate, const VisualContent &content,
                                   const VisualStyle &style, VisualFormat format)
{
    // Only Error is caught and logged; any other exception still reaches the caller.
    try {
        return renderVisualJPEG(visualTemplate, content, style, format);
    } catch (const Error &e) {
        qCWarning(lcPublishing) << "automatic visual not drawn:" << e.message();
        return std::nullopt;
    }
}

} // namespace

AutoVisual::AutoVisual(const Settings &settings, UsageEventSink usageEvents)
    : m_settings(settings)
    , m_usageEvents(std::move(usageEvents))
{
}

bool AutoVisual::isEnabled() const
{
    return isAutoVisualEnabled(m_settings);
}

QString AutoVisual::summaryLine(const QString &text, const QString &exclude)
{
    QString chosen;
    bool found = false;
    for (const QString &raw : splitLines(text)) {
        const QString line = trimSpaces(raw);
        // The excluded text is compared with the trimmed line, so a body that opens with the title
        // goes on to its next line.
        if (line.isEmpty() || line.startsWith(u'#') || line == exclude)
            continue;
        chosen = line;
        found = true;
        break;
    }
    if (!found)
        return {};
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const QChar c = chosen.at(i);
        // Cut at the first . ! or ?, even inside a word: "Ready now! Join" becomes "Ready now". A
        // line starting with one of them gives empty text, with no next line tried.
        if (c == u'.' || c == u'!' || c == u'?') {
            chosen.truncate(i);
            break;
        }
    }
    // Splits on U+0020 only; SkipEmptyParts collapses runs of spaces, and the join puts back
    // single spaces.
    QStringList words = chosen.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 16)
        words.resize(16);
    return withoutEmoji(words.join(u' '));
}

VisualStyle AutoVisual::style(const Project &project)
{
    VisualStyle style;
    style.brandName = project.name();
    if (const BrandKit *kit = project.brandKit()) {
        style.primaryHex = kit->primaryColorHex();
        style.secondaryHex = kit->secondaryColorHex();
        style.accentHex = kit->accentColorHex();
        style.backgroundHex = kit->backgroundColorHex();
        style.headlineFontName = kit->headlineFont();
        style.bodyFontName = kit->bodyFont();
        style.logoData = kit->logoData().value_or(QByteArray());
    } else {
        // Without a brand kit only the primary colour comes from the project; the other colours
        // and both fonts are fixed.
        style.primaryHex = project.colorHex();
        style.secondaryHex = u"1F1B16"_s;
        style.accentHex = u"FFD166"_s;
        style.backgroundHex = u"141210"_s;
        style.headlineFontName = u"SF Pro Display"_s;
        style.bodyFontName = u"SF Pro Text"_s;
    }
    return style;
}

VisualContent AutoVisual::content(const Post &post, const Project &project)
{
    VisualContent content;
    content.eyebrow = project.name().toUpper();
    // An empty title takes the first 60 graphemes of the body as headline.
    content.headline = post.title().isEmpty() ? firstGraphemes(post.body(), 60) : post.title();
    content.subtext = summaryLine(post.body(), post.title());
    content.callToAction = callToAction(project.websiteURL());
    return content;
}

std::optional<QByteArray> AutoVisual::render(const Post &post, const Project &project, VisualTemplate visualTemplate,
                                             VisualFormat format)
{
    return drawJPEG(visualTemplate, content(post, project), style(project), format);
}

bool AutoVisual::needsVisual(const Post &post) const
{
    // The model context is required because attach inserts the medium into it.
    if (!isEnabled() || !post.media().isEmpty() || !post.project() || !post.modelContext())
        return false;
    const QList<PostVariant *> variants = post.variants();
    return std::any_of(variants.cbegin(), variants.cend(), [](const PostVariant *variant) {
        return variant->isEnabled() && variant->platform() == SocialPlatform::instagram;
    });
}

void AutoVisual::attach(Post &post, const QByteArray &jpeg) const
{
    // The context receives the new medium and returns its pointer, which the post then lists;
    // autoPrompt marks it as made here.
    auto *medium = post.modelContext()->insert(
        std::make_unique<PostMedia>(jpeg, u"image/jpeg"_s, MediaKind::image, autoPrompt));
    post.addMedia(medium);
    if (m_usageEvents)
        m_usageEvents(u"visual_rendered"_s, {{u"mode"_s, u"auto"_s}});
}

bool AutoVisual::attachIfNeeded(Post &post) const
{
    if (!needsVisual(post))
        return false;
    const std::optional<QByteArray> jpeg = render(post, *post.project(), VisualTemplate::announcement,
                                                  VisualFormat::portrait);
    if (!jpeg)
        return false;
    attach(post, *jpeg);
    return true;
}

QCoro::Task<bool> AutoVisual::drawOffThreadAndAttach(ModelContext &context, PersistentIdentifier postID) const
{
    // Taken before the first suspension, so liveness can be checked after the wait without
    // touching this.
    const std::weak_ptr<const bool> alive = m_alive;
    const Post *post = context.model<Post>(postID);
    if (!post || !needsVisual(*post))
        co_return false;
    // The drawing gets values only: the store's objects stay on the main thread. The drawing and its future are
    // named before the wait: temporaries holding the copies within the awaited expression would be destroyed twice.
    const VisualContent drawnContent = content(*post, *post->project());
    const VisualStyle drawnStyle = style(*post->project());
    const auto draw = [drawnContent, drawnStyle] {
        return drawJPEG(VisualTemplate::announcement, drawnContent, drawnStyle, VisualFormat::portrait);
    };
    QFuture<std::optional<QByteArray>> drawing = QtConcurrent::run(draw);
    const std::optional<QByteArray> jpeg = co_await drawing;
    // When the object is gone, return before needsVisual or attach reach its settings or usage
    // sink.
    if (alive.expired())
        co_return false;
    // Fetched again by ID because the post may have been deleted, or given media, during the
    // drawing.
    Post *drawn = context.model<Post>(postID);
    if (!jpeg || !drawn || !needsVisual(*drawn))
        co_return false;
    attach(*drawn, *jpeg);
    co_return true;
}

} // namespace vesko
