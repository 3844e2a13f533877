/*
 * Builds what the cloud mirror compares and sends from the post, variant, media, account and
 * project models: a text hash and a post fingerprint for spotting changes, then compact JSON
 * bodies for posts, withdrawals, connections and project profiles. The hash uses libsodium's keyed
 * short hash with a process-wide key drawn on first use. Fingerprints are therefore comparable
 * only within one run, unless a key is set first. Each function only reads its arguments and
 * returns a new value; the hash key is the one shared state.
 */
#include "publishing/cloud/CloudPostFormat.h"

#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "publishing/CloudPlatforms.h"

#include <QJsonDocument>
#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <sodium.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The static is initialised once, on the first call; sodium_init must succeed before
// randombytes_buf draws the key, and a failure stops the program.
std::array<unsigned char, crypto_shorthash_KEYBYTES> &cloudFormatHashKey()
{
    static std::array<unsigned char, crypto_shorthash_KEYBYTES> key = [] {
        std::array<unsigned char, crypto_shorthash_KEYBYTES> drawn{};
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        randombytes_buf(drawn.data(), drawn.size());
        return drawn;
    }();
    return key;
}

QString cloudFormatDate(const QDateTime &when)
{
    // Going through whole seconds drops any milliseconds, so 12:00:00.750 and 12:00:00.000 give
    // the same string, written in ISO 8601 as UTC.
    return QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch(), Qt::UTC).toString(Qt::ISODate);
}

} // namespace

qint64 cloudTextHash(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // crypto_shorthash writes 8 bytes; reading them as little-endian gives the same number on any
    // host.
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char *>(bytes.constData()), quint64(bytes.size()),
                     cloudFormatHashKey().data());
    return qFromLittleEndian<qint64>(out);
}

void setCloudHashKey(const QByteArray &key)
{
    auto &target = cloudFormatHashKey();
    // A key shorter than crypto_shorthash_KEYBYTES leaves its remaining bytes zero and a longer
    // one is cut; the new key affects every hash taken afterwards.
    target.fill(0);
    std::copy_n(key.constData(), std::min<qsizetype>(key.size(), qsizetype(target.size())), target.begin());
}

QString makeCloudFingerprint(const Post &post)
{
    QList<PostVariant *> variants = post.variants();
    // Sorting by raw platform makes the fingerprint independent of relationship order; stable_sort
    // keeps two variants of one platform in their original order.
    std::stable_sort(variants.begin(), variants.end(),
                     [](const PostVariant *a, const PostVariant *b) { return a->platformRaw() < b->platformRaw(); });
    QStringList v;
    v.reserve(variants.size());
    // Each entry reads like platform:true:hash, so toggling a variant or editing its text changes
    // the fingerprint.
    for (const PostVariant *variant : std::as_const(variants))
        v.append(variant->platformRaw() + u':' + (variant->isEnabled() ? u"true"_s : u"false"_s) + u':'
                 + QString::number(cloudTextHash(variant->text())));

    QStringList m;
    // Media are kept in relationship order and only their kind and byte size are read, not their
    // content.
    for (const PostMedia *medium : post.media())
        m.append((medium->kind() == MediaKind::video ? u"video-"_s : u"image-"_s)
                 + QString::number(medium->data().size()));

    QStringList a;
    if (const Project *project = post.project()) {
        for (const SocialAccount *account : project->accounts())
            a.append(account->platformRaw() + u'=' + account->externalID());
    }
    // Accounts are sorted as whole strings, so reordering them in the project alone leaves the
    // fingerprint unchanged.
    std::sort(a.begin(), a.end());

    const std::optional<QDateTime> when = post.scheduledAt();
    // Integer division cuts toward zero: 1.5 s before 1970 gives -1.
    const qint64 seconds = when ? when->toMSecsSinceEpoch() / 1000 : 0;
    // Fields are joined with | and lists with commas; the variants' publish states are not part of
    // it.
    return QString::number(seconds) + u'|' + QString::number(cloudTextHash(post.title())) + u'|' + v.join(u',') + u'|'
           + m.join(u',') + u'|' + a.join(u',');
}

QList<PostVariant *> cloudVariants(const Post &post)
{
    QList<PostVariant *> out;
    for (PostVariant *variant : post.variants()) {
        // Relationship order is kept; a disabled variant or one on a platform outside
        // cloudPlatforms is left out.
        if (variant->isEnabled() && cloudPlatforms().contains(variant->platform()))
            out.append(variant);
    }
    return out;
}

QJsonObject cloudMediaEntry(const PostMedia &medium)
{
    // Anything whose kind is not exactly video is sent as image/jpeg whatever its own type; a
    // medium without a remote address gets an empty url.
    const bool video = medium.kindRaw() == u"video";
    return QJsonObject{{u"url"_s, medium.remoteURL().value_or(QString())},
                       {u"mimeType"_s, video ? medium.mimeType() : u"image/jpeg"_s},
                       {u"kind"_s, video ? u"video"_s : u"image"_s}};
}

QJsonObject cloudPostPayload(const Post &post, const QList<PostVariant *> &variants, const QJsonArray &media,
                             const QDateTime &now)
{
    const Project *project = post.project();
    const QList<SocialAccount *> accounts = project ? project->accounts() : QList<SocialAccount *>();
    QJsonArray entries;
    for (const PostVariant *variant : variants) {
        // The first account of the variant's platform in the project is used; with no project the
        // list is empty and every variant is skipped.
        const auto account = std::find_if(accounts.cbegin(), accounts.cend(), [&](const SocialAccount *candidate) {
            return candidate->platform() == variant->platform();
        });
        if (account == accounts.cend())
            continue;
        // An empty variant text falls back to the post body.
        const QString text = variant->text().isEmpty() ? post.body() : variant->text();
        // enabled is false for a variant already published here, so the payload still lists it but
        // marks it disabled.
        entries.append(QJsonObject{{CloudFormat::platformKey, rawValue(variant->platform())},
                                   {u"text"_s, text},
                                   {u"enabled"_s, variant->publishState() != PublishState::published},
                                   {CloudFormat::externalIdKey, (*account)->externalID()}});
    }
    // A post without a cloud id sends an empty id.
    return QJsonObject{{CloudFormat::idKey, post.cloudID().value_or(QString())},
                       {u"title"_s, post.title()},
                       {u"scheduledAt"_s, cloudFormatDate(post.scheduledAt().value_or(now))},
                       {u"variants"_s, entries},
                       {u"media"_s, media}};
}

QByteArray cloudPostBody(const QJsonObject &payload)
{
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

QByteArray cloudWithdrawBody(const QString &cloudID, bool ifUnstarted)
{
    QJsonObject body{{CloudFormat::idKey, cloudID}};
    if (ifUnstarted)
        body.insert(u"ifUnstarted"_s, true);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray connectionRecordBody(const SocialAccount &account, const QString &token)
{
    QJsonObject record{{CloudFormat::platformKey, rawValue(account.platform())},
                       {CloudFormat::externalIdKey, account.externalID()},
                       {u"displayName"_s, account.displayName()},
                       {u"token"_s, token}};
    // linkedPageId appears only when the account has one, rather than as an empty value.
    if (const std::optional<QString> page = account.linkedPageID())
        record.insert(u"linkedPageId"_s, *page);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

QByteArray connectionRemovalBody(SocialPlatform platform, const QString &externalID)
{
    return QJsonDocument(
               QJsonObject{{CloudFormat::platformKey, rawValue(platform)}, {CloudFormat::externalIdKey, externalID}})
        .toJson(QJsonDocument::Compact);
}

QString currentMarketRegion()
{
    const QLocale::Territory territory = QLocale::system().territory();
    // FR is the fallback both when the locale names no territory and when its code is not two
    // letters.
    if (territory == QLocale::AnyTerritory)
        return u"FR"_s;
    const QString code = QLocale::territoryToCode(territory);
    return code.size() == 2 ? code : u"FR"_s;
}

QByteArray projectSyncBody(const QList<Project *> &projects, const QString &region)
{
    QJsonArray profiles;
    for (const Project *project : projects) {
        const BrandKit *kit = project->brandKit();
        QJsonArray connections;
        for (const SocialAccount *account : project->accounts())
            connections.append(QJsonObject{{CloudFormat::platformKey, account->platformRaw()},
                                           {CloudFormat::externalIdKey, account->externalID()},
                                           {u"displayName"_s, account->displayName()}});
        // An empty project market takes the given region; without a brand kit, tone and audience
        // are empty and hashtags an empty array.
        profiles.append(QJsonObject{
            {CloudFormat::idKey, project->cloudID()},
            {u"name"_s, project->name()},
            {u"tagline"_s, project->tagline()},
            {u"summary"_s, project->summary()},
            {u"offering"_s, project->offering()},
            {u"market"_s, project->market().isEmpty() ? region : project->market()},
            {u"tone"_s, kit ? kit->toneOfVoice() : QString()},
            {u"audience"_s, kit ? kit->audienceDescription() : QString()},
            {u"hashtags"_s, kit ? QJsonArray::fromStringList(kit->hashtags()) : QJsonArray()},
            {u"colorHex"_s, project->colorHex()},
            {u"connections"_s, connections},
        });
    }
    // QJsonObject keeps its keys sorted, so equal content always writes the same bytes.
    return QJsonDocument(QJsonObject{{u"projects"_s, profiles}}).toJson(QJsonDocument::Compact);
}

} // namespace vesko
