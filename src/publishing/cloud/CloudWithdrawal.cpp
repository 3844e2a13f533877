/*
 * Asks the backend's cloud-sync function to delete a post by its cloud id and maps the outcome:
 * any success or a 404 is withdrawn, a 409 is kept, every other error is failed, so no exception
 * reaches the caller.
 */
#include "publishing/cloud/CloudWithdrawal.h"

#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "publishing/cloud/CloudPostFormat.h"

using namespace Qt::StringLiterals;

namespace vesko {

QCoro::Task<CloudWithdrawal> withdrawCloudPost(SupabaseClient &client, QString cloudID, CloudWithdrawalIntent intent)
{
    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"posts"_s;
    call.method = "DELETE";
    // The flag is true only for a hand-over.
    call.body = cloudWithdrawBody(cloudID, intent == CloudWithdrawalIntent::handOver);
    // A lost answer ends as failed after ten seconds.
    call.timeout = kTakeBackAnswerBound;
    try {
        co_await client.functionRequest(std::move(call));
        co_return CloudWithdrawal::withdrawn;
    } catch (const SupabaseError &error) {
        if (error.kind() != SupabaseError::Kind::api)
            co_return CloudWithdrawal::failed;
        // Already gone from the backend: nothing is left to withdraw.
        if (error.status() == 404)
            co_return CloudWithdrawal::withdrawn;
        // A 500, say, gives failed.
        co_return error.status() == 409 ? CloudWithdrawal::kept : CloudWithdrawal::failed;
    } catch (const std::exception &) {
        co_return CloudWithdrawal::failed;
    }
}

} // namespace vesko
