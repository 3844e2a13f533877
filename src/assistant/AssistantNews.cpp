// The day's news digests: one web research per project and UTC day, kept in memory and in the settings cache.
#include "ai/AIService.h"
#include "assistant/AssistantFormats.h"
#include "assistant/AssistantStore.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kNewsTask =
    u"Trouve 5 actualités, tendances ou événements des 3 dernières semaines (ou à venir dans les 3 prochaines semaines) utiles pour créer des publications réseaux sociaux pour ce projet : secteur d'activité, clients visés, saison, événements locaux, réglementation."_s;
const QString kNewsFormat = u"Une ligne par fait : date — fait — idée de post. Pas d'introduction ni de conclusion."_s;

} // namespace

bool AssistantStore::isNewsEnabled() const
{
    const QVariant stored = m_settings.value(newsEnabledKey);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // INI files give back text: only the two boolean words count, anything else means on.
    if (stored.typeId() == QMetaType::QString && stored.toString() == u"false")
        return false;
    return true;
}

QString AssistantStore::todayUtc() const
{
    return m_env.now().toUTC().date().toString(u"yyyy-MM-dd"_s);
}

QString AssistantStore::newsCacheKey(const Project &project) const
{
    return newsKeyPrefix + projectNameKey(project.name()) + u'.' + todayUtc();
}

std::optional<QString> AssistantStore::newsDigest(const Project &project)
{
    const QString name = project.name();
    const QString today = todayUtc();
    // A digest in memory serves only the UTC day it was fetched or read for.
    const auto it = m_newsDigests.constFind(name);
    if (it != m_newsDigests.constEnd() && m_newsDigestDates.value(name) == today)
        return *it;
    const QVariant cached = m_settings.value(newsCacheKey(project));
    if (cached.isNull() || !cached.isValid())
        return std::nullopt;
    const QString digest = cached.toString();
    m_newsDigests.insert(name, digest);
    m_newsDigestDates.insert(name, today);
    Q_EMIT newsDigestsChanged();
    return digest;
}

void AssistantStore::storeDigest(const QString &name, const QString &cacheKey, const QString &digest)
{
    const QString today = cacheKey.section(u'.', -1);
    m_newsDigests.insert(name, digest);
    m_newsDigestDates.insert(name, today);
    Q_EMIT newsDigestsChanged();
    m_settings.setValue(cacheKey, digest);
    // One key per project and day would pile up for ever: keep only today's and later ones.
    static const QRegularExpression dated(uR"(^vesko\.news\..*\.(\d{4}-\d{2}-\d{2})$)"_s);
    for (const QString &key : m_settings.backing().allKeys()) {
        const QRegularExpressionMatch m = dated.match(key);
        if (m.hasMatch() && m.captured(1) < today)
            m_settings.remove(key);
    }
}

QCoro::Task<bool> AssistantStore::refreshNews(QList<Project *> projects, AIService *ai)
{
    if (!isNewsEnabled() || !ai)
        co_return false;
    std::optional<AIProviderKind> chosen;
    for (const AIProviderKind kind : {ai->defaultProvider(), AIProviderKind::claude, AIProviderKind::gemini}) {
        if ((kind == AIProviderKind::claude || kind == AIProviderKind::gemini) && ai->isConfigured(kind)) {
            chosen = kind;
            break;
        }
    }
    if (!chosen)
        co_return false;
    std::unique_ptr<AIProvider> provider;
    try {
        provider = ai->makeProvider(chosen);
    } catch (...) {
        co_return false;
    }

    // Projects are named by identifier across the waits; one deleted meanwhile is skipped.
    QList<std::pair<PersistentIdentifier, QPointer<ModelContext>>> ids;
    for (const Project *p : projects)
        ids.append({p->persistentModelID(), QPointer<ModelContext>(p->modelContext())});
    const QPointer<AssistantStore> self(this);
    const QPointer<AIService> service(ai);
    bool stored = false;

    for (const auto &[id, context] : ids) {
        // The provider sends through the service's network manager.
        if (!self || !service)
            co_return stored;
        Project *project = context ? context->model<Project>(id) : nullptr;
        if (!project)
            continue;
        const QString name = project->name();
        if (newsDigest(*project) || m_researching.contains(name))
            continue;
        setResearching(name, true);

        const CalendarContext calendar = m_env.calendar();
        const QString country = AssistantFormats::marketOf(*project, calendar);
        AIResearchRequest request;
        request.countryCode = country;
        request.maxSearches = 3;
        request.prompt = u"Nous sommes le "_s + AssistantFormats::formatSkeleton(m_env.now(), u"EEEEdMMMMy"_s, calendar)
                         + u".\nProjet : "_s + name + u". "_s
                         + (project->summary().isEmpty() ? project->tagline() : project->summary()) + u"\nPays : "_s
                         + AssistantFormats::countryName(country, calendar) + u".\n"_s + kNewsTask + u'\n'
                         + kNewsFormat;
        // The key is taken now: a day that turns during the research still files the digest under the day asked.
        const QString cacheKey = newsCacheKey(*project);

        std::optional<QString> digest;
        try {
            digest = co_await provider->researchNews(std::move(request));
        } catch (...) {
            digest.reset();
        }
        if (!self)
            co_return stored;
        if (digest) {
            storeDigest(name, cacheKey, *digest);
            stored = true;
        }
        setResearching(name, false);
    }
    co_return stored;
}

} // namespace vesko
