#pragma once
// Runs a list of jobs a few at a time: each waiting on the network, they overlap, and the whole takes about as long
// as the slowest few instead of all of them end to end. Main thread only.
#include <QCoroTask>

#include <functional>

namespace vesko {

// Runs `job(0)` … `job(count - 1)`, at most `width` at a time, in that order of start, and ends once every started
// one has ended. The first exception a job throws starts no further job; it is rethrown once the running ones ended.
// `job` is copied before the first wait; pass a named one: g++ 12 may destroy a temporary with a destructor twice
// in a co_await expression.
QCoro::Task<> runFewAtOnce(int count, int width, const std::function<QCoro::Task<>(int)> &job);

} // namespace vesko
