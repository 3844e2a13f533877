/*
 * Turns the server's JSON configuration into a ServerConfig. load reads and parses the file, and
 * fromJson then fills every field from the parsed object. Each absent field takes the struct's
 * default, relative paths are resolved against the file's folder, and values that cannot work are
 * rejected with a ConfigError naming the field. Some numeric fields are floored or clamped rather
 * than rejected. initial builds the object a new installation starts from: fresh random secrets,
 * and account limits written in the same units fromJson reads, so the two round-trip.
 */
#include "server/ServerConfig.h"

#include "server/ServerCrypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString configPath(const QString &folder, const QString &value)
{
    // Empty stays empty, so an unset TLS file remains unset; a relative value is joined to the
    // folder and cleaned: folder /srv/vesko with "../data.db" gives /srv/data.db, while an
    // absolute value is only cleaned.
    return value.isEmpty() ? value : QDir::cleanPath(QDir(folder).absoluteFilePath(value));
}

QByteArray configSecret(const QJsonObject &object, const QString &key, int minimum)
{
    // A missing or non-string key decodes to an empty array, so it fails the minimum like
    // too-short base64 does.
    const QByteArray secret = QByteArray::fromBase64(object.value(key).toString().toLatin1());
    if (secret.size() < minimum)
        throw ConfigError(key.toStdString() + " must be base64 of at least " + std::to_string(minimum) + " bytes");
    return secret;
}

// A byte count in whole MiB, as the file gives it.
double configMiB(qint64 bytes)
{
    // The division is done in integers before the conversion, so a partial MiB is dropped: 1.5 MiB
    // of bytes gives 1.0.
    return double(bytes / (1024 * 1024));
}

} // namespace

ServerConfig ServerConfig::fromJson(const QJsonObject &object, const QString &folder)
{
    ServerConfig config;
    const QString listen = object.value(u"listen"_s).toString(u"127.0.0.1:8080"_s);
    // The last colon splits host from port, so an IPv6 literal works: "[::1]:9000" gives host
    // "[::1]", which loses its brackets below, and port 9000.
    const qsizetype colon = listen.lastIndexOf(u':');
    bool portReadable = false;
    const uint port = listen.mid(colon + 1).toUInt(&portReadable);
    QString host = listen.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    config.listenAddress = QHostAddress(host);
    // A missing colon, a non-numeric or too-large port, and a host QHostAddress cannot parse all
    // end here.
    if (colon < 0 || !portReadable || port > 65535 || config.listenAddress.isNull())
        throw ConfigError("listen must be <address>:<port>");
    config.listenPort = quint16(port);
    config.publicUrl = QUrl(object.value(u"publicUrl"_s).toString(), QUrl::StrictMode);
    // StrictMode makes a malformed URL invalid instead of being repaired; a URL without a host or
    // with any scheme other than http or https is also refused.
    if (!config.publicUrl.isValid() || config.publicUrl.host().isEmpty()
        || (config.publicUrl.scheme() != u"https" && config.publicUrl.scheme() != u"http"))
        throw ConfigError("publicUrl must be the server's public http(s) address");
    const QJsonObject database = object.value(u"database"_s).toObject();
    config.database.driver = database.value(u"driver"_s).toString(u"sqlite"_s);
    // The SQLite path defaults to a file in the configuration's folder; the host, port, name, user
    // and password fields are read whatever the driver.
    config.database.path = configPath(folder, database.value(u"path"_s).toString(u"vesko-backend.db"_s));
    config.database.host = database.value(u"host"_s).toString();
    config.database.port = database.value(u"port"_s).toInt(5432);
    config.database.name = database.value(u"name"_s).toString();
    config.database.user = database.value(u"user"_s).toString();
    config.database.password = database.value(u"password"_s).toString();
    config.publishableKey = object.value(u"publishableKey"_s).toString();
    if (config.publishableKey.size() < 16)
        throw ConfigError("publishableKey is missing or too short");
    config.jwtSecret = configSecret(object, u"jwtSecret"_s, 32);
    config.encryptionKey = configSecret(object, u"encryptionKey"_s, 32);
    // The 32-byte minimum comes from configSecret, and this check adds the maximum, so the
    // encryption key must be exactly 32 bytes.
    if (config.encryptionKey.size() != 32)
        throw ConfigError("encryptionKey must be base64 of 32 bytes");
    config.storageFolder = configPath(folder, object.value(u"storage"_s).toString(u"storage"_s));
    config.confirmEmail = object.value(u"confirmEmail"_s).toBool(false);
    const QJsonObject smtp = object.value(u"smtp"_s).toObject();
    // The smtp block counts only when its url is non-empty; the other three fields may then be
    // empty.
    if (!smtp.value(u"url"_s).toString().isEmpty())
        config.smtp = Smtp{smtp.value(u"url"_s).toString(), smtp.value(u"user"_s).toString(),
                           smtp.value(u"password"_s).toString(), smtp.value(u"from"_s).toString()};
    if (config.confirmEmail && !config.smtp)
        throw ConfigError("confirmEmail needs smtp");
    const QJsonObject tls = object.value(u"tls"_s).toObject();
    config.tlsCertificateFile = configPath(folder, tls.value(u"certificate"_s).toString());
    config.tlsKeyFile = configPath(folder, tls.value(u"key"_s).toString());
    for (const QJsonValue &proxy : object.value(u"trustedProxies"_s).toArray())
        config.trustedProxies.append(QHostAddress(proxy.toString()));
    // connectionLimit is read with no floor, unlike the fields that follow.
    config.connectionLimit = unsigned(object.value(u"connectionLimit"_s).toInt(1000));
    config.connectionsPerAddress = unsigned(std::max(0, object.value(u"connectionsPerAddress"_s).toInt(50)));
    config.headerTimeoutSeconds = unsigned(std::max(1, object.value(u"headerTimeoutSeconds"_s).toInt(10)));
    // Each body budget is given in MiB with a floor of 8: a value of 4 still gives 8 MiB, 8388608
    // bytes, and the default of 256 gives 268435456.
    config.bufferedBodyBytes = qint64(std::max(8, object.value(u"bufferedBodyMiB"_s).toInt(256))) * 1024 * 1024;
    config.bufferedBodyBytesPerAddress = qint64(std::max(8, object.value(u"bufferedBodyMiBPerAddress"_s).toInt(32)))
                                         * 1024 * 1024;
    config.bufferedBodyBytesPerAccount = qint64(std::max(8, object.value(u"bufferedBodyMiBPerAccount"_s).toInt(32)))
                                         * 1024 * 1024;
    // Seconds may be fractional and become milliseconds: 2.5 gives 2500, and anything under 1
    // second is raised to 1000.
    config.bodyGraceMs = qint64(std::max(1.0, object.value(u"bodyGraceSeconds"_s).toDouble(5)) * 1000);
    // KiB per second becomes bytes per second: the default of 10 gives 10240, and a negative value
    // becomes 0.
    config.minimumBodyRate = qint64(std::max(0, object.value(u"minimumBodyKiBPerSecond"_s).toInt(10))) * 1024;
    // The struct's own initial value (32, and 4 below) is the default, and at least one check is
    // always allowed.
    config.passwordChecks = std::max(1, object.value(u"passwordChecks"_s).toInt(config.passwordChecks));
    config.passwordChecksPerAddress = std::max(
        1, object.value(u"passwordChecksPerAddress"_s).toInt(config.passwordChecksPerAddress));
    const QJsonObject limits = object.value(u"accountLimits"_s).toObject();
    // A default-built AccountLimits provides the fallback for every limit the file omits.
    const ServerConfig::AccountLimits defaults;
    config.accountLimits.storedBytes =
        qint64(limits.value(u"storedMiB"_s).toDouble(double(defaults.storedBytes / (1024 * 1024)))) * 1024 * 1024;
    config.accountLimits.uploadsPerHour = limits.value(u"uploadsPerHour"_s).toInt(defaults.uploadsPerHour);
    config.accountLimits.pendingJobs = limits.value(u"pendingPublications"_s).toInt(defaults.pendingJobs);
    config.accountLimits.posts = limits.value(u"posts"_s).toInt(defaults.posts);
    config.accountLimits.postCharacters = qint64(
        limits.value(u"postTextMiB"_s).toDouble(double(defaults.postCharacters / (1024 * 1024))) * 1024 * 1024);
    config.accountLimits.connections = limits.value(u"connections"_s).toInt(defaults.connections);
    config.accountLimits.textCharacters = limits.value(u"textCharacters"_s).toInt(defaults.textCharacters);
    config.accountLimits.telegramProposals = limits.value(u"telegramProposals"_s).toInt(defaults.telegramProposals);
    config.accountLimits.eventsPerHour = limits.value(u"usageEventsPerHour"_s).toInt(defaults.eventsPerHour);
    config.accountLimits.feedbackPerHour = limits.value(u"feedbackPerHour"_s).toInt(defaults.feedbackPerHour);
    config.accountLimits.keptUsageEvents = qint64(
        limits.value(u"keptUsageEvents"_s).toDouble(double(defaults.keptUsageEvents)));
    config.accountLimits.keptFeedback = qint64(limits.value(u"keptFeedback"_s).toDouble(double(defaults.keptFeedback)));
    config.accountLimits.keptUsageEventBytes = qint64(
        limits.value(u"keptUsageEventsMiB"_s).toDouble(configMiB(defaults.keptUsageEventBytes)) * 1024 * 1024);
    config.accountLimits.keptFeedbackBytes = qint64(
        limits.value(u"keptFeedbackMiB"_s).toDouble(configMiB(defaults.keptFeedbackBytes)) * 1024 * 1024);
    // Negative retention byte budgets are refused here; the checks below cover the other limits
    // with the same message.
    if (std::min(config.accountLimits.keptUsageEventBytes, config.accountLimits.keptFeedbackBytes) < 0)
        throw ConfigError("accountLimits values must be positive");
    const ServerConfig::AccountLimits &set = config.accountLimits;
    // Each list holds only one type, because std::min over an initializer list needs all its
    // values to have the same type; zero passes both checks.
    if (std::min({set.storedBytes, set.postCharacters, set.keptUsageEvents, set.keptFeedback}) < 0
        || std::min({set.uploadsPerHour, set.pendingJobs, set.posts, set.connections, set.textCharacters,
                     set.telegramProposals, set.eventsPerHour, set.feedbackPerHour})
               < 0)
        throw ConfigError("accountLimits values must be positive");
    const QJsonObject rate = object.value(u"rateLimit"_s).toObject();
    // The rate-limit fields take their defaults but are not range-checked.
    config.rateWindowSeconds = rate.value(u"windowSeconds"_s).toInt(300);
    config.rateLimitPerAddress = rate.value(u"perAddress"_s).toInt(120);
    config.rateLimitPerEmail = rate.value(u"perEmail"_s).toInt(20);
    config.lightPasswordHashing = object.value(u"lightPasswordHashing"_s).toBool(false);
    const QJsonObject publishing = object.value(u"publishing"_s).toObject();
    config.publishing.enabled = publishing.value(u"enabled"_s).toBool(true);
    config.publishing.intervalSeconds = publishing.value(u"intervalSeconds"_s).toInt(15);
    config.publishing.leaseSeconds = publishing.value(u"leaseSeconds"_s).toInt(120);
    // The lease must be long enough that another instance does not give up on a publication still
    // in progress; the bounds are 1 s for the interval and 10 s for the lease.
    if (config.publishing.intervalSeconds < 1 || config.publishing.leaseSeconds < 10)
        throw ConfigError("publishing.intervalSeconds must be at least 1 and publishing.leaseSeconds at least 10");
    config.publishing.tiktokPrivacyLevel =
        publishing.value(u"tiktokPrivacyLevel"_s).toString(config.publishing.tiktokPrivacyLevel);
    const QJsonObject apis = publishing.value(u"apis"_s).toObject();
    // An absent API address leaves an empty QUrl here.
    config.publishing.graph = QUrl(apis.value(u"graph"_s).toString());
    config.publishing.graphVideo = QUrl(apis.value(u"graphVideo"_s).toString());
    config.publishing.linkedIn = QUrl(apis.value(u"linkedin"_s).toString());
    config.publishing.x = QUrl(apis.value(u"x"_s).toString());
    config.publishing.tiktok = QUrl(apis.value(u"tiktok"_s).toString());
    const QJsonObject apps = object.value(u"apps"_s).toObject();
    // Each key of apps becomes one App entry, and fields it omits are empty; no key is required or
    // rejected.
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        const QJsonObject app = it.value().toObject();
        config.apps.insert(it.key(),
                           App{app.value(u"clientId"_s).toString(), app.value(u"clientSecret"_s).toString(),
                               QUrl(app.value(u"apiBase"_s).toString()), QUrl(app.value(u"authorize"_s).toString())});
    }
    const QJsonObject telegram = object.value(u"telegram"_s).toObject();
    // The default Bot API address is replaced only when the key is present, so an empty apiBase
    // string is caught just below.
    if (telegram.contains(u"apiBase"_s))
        config.telegramApiBase = QUrl(telegram.value(u"apiBase"_s).toString());
    if (!config.telegramApiBase.isValid() || config.telegramApiBase.host().isEmpty())
        throw ConfigError("telegram.apiBase must be an http(s) address");
    // Values outside 1 to 50 are pulled into range: 0 becomes 1 and 120 becomes 50.
    config.telegramPollSeconds = std::clamp(telegram.value(u"pollSeconds"_s).toInt(50), 1, 50);
    const QJsonObject ai = object.value(u"aiBases"_s).toObject();
    // Each entry maps a provider key to its URL, with no check on either.
    for (auto it = ai.begin(); it != ai.end(); ++it)
        config.aiBases.insert(it.key(), QUrl(it.value().toString()));
    return config;
}

ServerConfig ServerConfig::load(const QString &path)
{
    QFile file(path);
    // An unreadable file is a ConfigError like any other, so it is reported the same way.
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError("cannot read " + path.toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Both a parse failure and valid JSON that is not an object end here; the message carries the
    // parser's error text.
    if (!document.isObject())
        throw ConfigError(path.toStdString() + " is not a JSON object: " + error.errorString().toStdString());
    // Relative paths inside the file are resolved against the file's own absolute folder, not the
    // working directory.
    return fromJson(document.object(), QFileInfo(path).absolutePath());
}

// The folder is not used; paths are written relative so that fromJson resolves them against
// wherever the file ends up.
QJsonObject ServerConfig::initial(const QString &)
{
    // 32 random bytes in standard base64 decode back to exactly 32 bytes, which passes both secret
    // checks in fromJson.
    const auto secret = [] { return QString::fromLatin1(ServerCrypto::randomBytes(32).toBase64()); };
    const auto app = [](const QString &api, const QString &authorize) {
        return QJsonObject{{u"clientId"_s, QString()},
                           {u"clientSecret"_s, QString()},
                           {u"apiBase"_s, api},
                           {u"authorize"_s, authorize}};
    };
    // Everything here passes fromJson: the random suffix of 24 bytes adds 32 characters to the
    // publishable key, confirmEmail is off so the empty smtp url is accepted, and the omitted
    // publishing and telegram fields take their valid defaults.
    return QJsonObject{
        {u"listen"_s, u"127.0.0.1:8080"_s},
        {u"publicUrl"_s, u"http://127.0.0.1:8080"_s},
        {u"database"_s, QJsonObject{{u"driver"_s, u"sqlite"_s}, {u"path"_s, u"vesko-backend.db"_s}}},
        {u"publishableKey"_s, u"sb_publishable_"_s + ServerCrypto::randomToken(24)},
        {u"jwtSecret"_s, secret()},
        {u"encryptionKey"_s, secret()},
        {u"storage"_s, u"storage"_s},
        {u"confirmEmail"_s, false},
        {u"smtp"_s,
         QJsonObject{
             {u"url"_s, QString()}, {u"user"_s, QString()}, {u"password"_s, QString()}, {u"from"_s, QString()}}},
        {u"trustedProxies"_s, QJsonArray()},
        {u"accountLimits"_s,
         QJsonObject{{u"storedMiB"_s, double(ServerConfig::AccountLimits().storedBytes / (1024 * 1024))},
                     {u"uploadsPerHour"_s, ServerConfig::AccountLimits().uploadsPerHour},
                     {u"pendingPublications"_s, ServerConfig::AccountLimits().pendingJobs},
                     {u"posts"_s, ServerConfig::AccountLimits().posts},
                     {u"postTextMiB"_s, double(ServerConfig::AccountLimits().postCharacters / (1024 * 1024))},
                     {u"connections"_s, ServerConfig::AccountLimits().connections},
                     {u"textCharacters"_s, ServerConfig::AccountLimits().textCharacters},
                     {u"telegramProposals"_s, ServerConfig::AccountLimits().telegramProposals},
                     {u"usageEventsPerHour"_s, ServerConfig::AccountLimits().eventsPerHour},
                     {u"feedbackPerHour"_s, ServerConfig::AccountLimits().feedbackPerHour},
                     {u"keptUsageEvents"_s, double(ServerConfig::AccountLimits().keptUsageEvents)},
                     {u"keptFeedback"_s, double(ServerConfig::AccountLimits().keptFeedback)},
                     {u"keptUsageEventsMiB"_s, configMiB(ServerConfig::AccountLimits().keptUsageEventBytes)},
                     {u"keptFeedbackMiB"_s, configMiB(ServerConfig::AccountLimits().keptFeedbackBytes)}}},
        {u"publishing"_s, QJsonObject{{u"enabled"_s, true}, {u"tiktokPrivacyLevel"_s, u"PUBLIC_TO_EVERYONE"_s}}},
        {u"apps"_s,
         QJsonObject{
             {u"meta"_s, app(u"https://graph.facebook.com/v21.0"_s, u"https://www.facebook.com/v21.0/dialog/oauth"_s)},
             {u"linkedin"_s, app(u"https://api.linkedin.com"_s, u"https://www.linkedin.com/oauth/v2/authorization"_s)},
             {u"x"_s, app(u"https://api.x.com"_s, u"https://x.com/i/oauth2/authorize"_s)},
             {u"tiktok"_s, app(u"https://open.tiktokapis.com"_s, u"https://www.tiktok.com/v2/auth/authorize/"_s)}}},
    };
}

} // namespace vesko
