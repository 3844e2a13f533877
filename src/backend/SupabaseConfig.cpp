/*
 * Turns the installed backend configuration file into a checked SupabaseConfig, or into nothing.
 * filePath chooses the file, load hands it to loadFile, and loadFile parses the JSON and passes
 * the three raw texts to fromValues, where every refusal rule sits. address later chooses between
 * a self-hosted URL kept by fromValues and the hosted URL that baseURL builds from the project
 * reference.
 */
#include "backend/SupabaseConfig.h"

#include "backend/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kProjectRefKey = u"SupabaseProjectRef"_s;
const QString kPublishableKeyKey = u"SupabasePublishableKey"_s;
const QString kBackendUrlKey = u"BackendURL"_s;
const QString kHostedDomain = u"supabase.co"_s;
// Secret server-side keys of the backend start with this; publishable keys never do.
const QString kSecretKeyPrefix = u"sb_secret_"_s;
// "service_role" in standard Base64: a legacy service-role JWT carries it in its payload.
const QString kServiceRoleMarker = u"c2VydmljZV9yb2xl"_s;
// A value starting with "$(" is a placeholder left unreplaced in the file, so it is refused like
// an empty one.
const QString kUnsubstituted = u"$("_s;

} // namespace

QString SupabaseConfig::filePath()
{
    // An empty variable counts as unset, so the lookup goes on to the files.
    const QString overridden = qEnvironmentVariable(pathVariable);
    if (!overridden.isEmpty())
        return overridden;
    const QDir executableFolder(QCoreApplication::applicationDirPath());
    const QString beside = executableFolder.filePath(u"backend.conf"_s);
    // Only this candidate is checked for existence; the last path is returned unchecked, and a
    // missing file then fails to open in loadFile.
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(executableFolder.filePath(QStringLiteral(VESKO_CONFIG_DIR_FROM_BINARY "/backend.conf")));
}

std::optional<SupabaseConfig> SupabaseConfig::load()
{
    return loadFile(filePath());
}

std::optional<SupabaseConfig> SupabaseConfig::loadFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives nothing, with no reason kept.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Malformed JSON or a top-level array is refused the same way.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject values = document.object();
    // A value that is no text counts as empty, as a missing one does.
    return fromValues(values.value(kProjectRefKey).toString(), values.value(kPublishableKeyKey).toString(),
                      values.value(kBackendUrlKey).toString());
}

std::optional<SupabaseConfig> SupabaseConfig::fromValues(const QString &projectRef, const QString &publishableKey,
                                                         const QString &backendUrl)
{
    const QString ref = trimmedSpacesAndTabs(projectRef);
    const QString key = trimmedSpacesAndTabs(publishableKey);
    const QString address = trimmedSpacesAndTabs(backendUrl);
    // The key is checked before the address, so a refused key rejects even a valid self-hosted
    // backend; for example, the key "sb_secret_x" gives nothing.
    if (key.isEmpty() || key.startsWith(kUnsubstituted) || key.startsWith(kSecretKeyPrefix)
        || key.contains(kServiceRoleMarker))
        return std::nullopt;
    if (!address.isEmpty()) {
        // A self-hosted backend: https anywhere, plain http only on this computer.
        const QUrl url(address, QUrl::StrictMode);
        const bool loopback = url.host() == u"localhost" || QHostAddress(url.host()).isLoopback();
        if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
            || !(url.scheme() == u"https" || (url.scheme() == u"http" && loopback)))
            return std::nullopt;
        // With an address, the project reference is kept as given, even empty, and is not checked.
        return SupabaseConfig{ref, key, url};
    }
    if (ref.isEmpty() || ref.startsWith(kUnsubstituted) || !baseURL(ref).isValid())
        return std::nullopt;
    return SupabaseConfig{ref, key, {}};
}

QUrl SupabaseConfig::address() const
{
    return backendUrl.isValid() && !backendUrl.isEmpty() ? backendUrl : baseURL(projectRef);
}

QUrl SupabaseConfig::baseURL(const QString &projectRef)
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(projectRef + u'.' + kHostedDomain, QUrl::StrictMode);
    if (url.host().isEmpty())
        return {};
    return url;
}

} // namespace vesko
