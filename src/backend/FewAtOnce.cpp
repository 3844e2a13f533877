/*
 * Up to `width` lanes share one Jobs record, and each lane claims the next index in turn. Jobs
 * therefore start in index order, and a recorded failure stops every lane from claiming more.
 */
#include "backend/FewAtOnce.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace vesko {

namespace {

struct Jobs {
    int count = 0;
    int next = 0;
    std::function<QCoro::Task<>(int)> job;
    std::exception_ptr failure;
};

// Takes the next job as long as there is one and nothing failed.
QCoro::Task<> runLane(std::shared_ptr<Jobs> jobs)
{
    while (!jobs->failure && jobs->next < jobs->count) {
        const int index = jobs->next++;
        try {
            co_await jobs->job(index);
        } catch (...) {
            if (!jobs->failure)
                jobs->failure = std::current_exception();
        }
    }
}

} // namespace

// Example: count 5 and width 2 start two lanes; width 0 still starts one lane, and count 0 starts
// none.
QCoro::Task<> runFewAtOnce(int count, int width, const std::function<QCoro::Task<>(int)> &job)
{
    auto jobs = std::make_shared<Jobs>();
    jobs->count = count;
    jobs->job = job;
    std::vector<QCoro::Task<>> lanes;
    for (int lane = 0; lane < std::min(std::max(width, 1), count); ++lane)
        lanes.push_back(runLane(jobs));
    for (const QCoro::Task<> &lane : lanes)
        co_await lane;
    if (jobs->failure)
        std::rethrow_exception(jobs->failure);
}

} // namespace vesko
