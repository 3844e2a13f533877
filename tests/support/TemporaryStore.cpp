/*
 * Keeps at most one ModelContext on a store file inside its own temporary folder: open() creates
 * it lazily from veskoSchema() with autosave off, close() destroys it, and reopen() does both in
 * turn.
 */
#include "support/TemporaryStore.h"

#include "model/VeskoSchema.h"

using namespace Qt::StringLiterals;

namespace vesko::test {

TemporaryStore::TemporaryStore() = default;
TemporaryStore::~TemporaryStore() = default;

QString TemporaryStore::path() const
{
    return m_dir.filePath(u"Vesko.store"_s);
}

ModelContext &TemporaryStore::open()
{
    if (!m_context) {
        m_context = ModelContext::open(path(), veskoSchema());
        m_context->setAutosaveEnabled(false);
    }
    return *m_context;
}

void TemporaryStore::close()
{
    m_context.reset();
}

ModelContext &TemporaryStore::reopen()
{
    close();
    return open();
}

} // namespace vesko::test
