#pragma once
// Resumes a suspended coroutine from the event loop rather than from the caller, which may be a destructor or a
// signal of an object about to go away. Internal to the request core.
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace vesko::detail {

inline void resumeLater(std::coroutine_handle<> waiting)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

} // namespace vesko::detail
