#pragma once
// The website reader's helper process between snapshots. Starting `vesko-site-reader` and its browser costs more
// than reading a page, so a helper is started ahead of the first snapshot (prepare) and kept, after a snapshot that
// ended with its answer, for the next one. At most one helper is kept, as a child of the application object: it
// ends with it; and since it reads its requests on its standard input, it also ends when the application's
// process ends any other way. Main thread only.
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

namespace vesko::keptSiteReader {

// The kept helper when it runs `program` (then `kept` is set), else a new one being started (its failure to start is
// its own signal).
std::unique_ptr<QProcess> take(const QString &program, bool *kept = nullptr);
// Keeps a helper that answered its last request for the next snapshot; a helper kept before it ends.
void keep(std::unique_ptr<QProcess> process, const QString &program);
// Starts a helper for `program` to keep, unless one is kept already.
void prepare(const QString &program);
// The kept helper's process id; 0 when none is kept.
qint64 processId();
// Ends the kept helper now.
void end();

} // namespace vesko::keptSiteReader
