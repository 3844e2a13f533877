/*
 * Builds the application's store schema once and names the file that holds the store. The schema
 * is a function-local static. It is created on the first call, with that creation made thread-safe
 * by the language, and lives for the rest of the program. It lists eight entity descriptors, each
 * taken from its class's static accessor.
 */
#include "model/VeskoSchema.h"

#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VideoRender.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vesko {

const Schema &veskoSchema()
{
    static const Schema schema(u"1.0.0"_s, {
                                               &Project::entityDescriptor(),
                                               &BrandKit::entityDescriptor(),
                                               &SocialAccount::entityDescriptor(),
                                               &Post::entityDescriptor(),
                                               &PostVariant::entityDescriptor(),
                                               &PostMedia::entityDescriptor(),
                                               &VideoRender::entityDescriptor(),
                                               &BrandAsset::entityDescriptor(),
                                           });
    return schema;
}

QString defaultStorePath()
{
    // The returned location has no trailing slash, so the separator is added here. This call does
    // not create the folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/Vesko.store"_s;
}

} // namespace vesko
