#pragma once
// A store file in a temporary folder for one test, opened, closed and reopened at will. Automatic saving is off
// so a test decides when data reaches the file.
#include "model/store/ModelContext.h"

#include <QTemporaryDir>
#include <memory>

namespace vesko::test {

class TemporaryStore {
public:
    TemporaryStore();
    ~TemporaryStore();

    QString path() const;
    QString folder() const { return m_dir.path(); }
    // Opens the store if it is not open and returns it. Throws StoreError like ModelContext::open.
    ModelContext &open();
    // Closes the store; pending changes are saved as the context does on destruction.
    void close();
    ModelContext &reopen();
    ModelContext *context() const { return m_context.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace vesko::test
