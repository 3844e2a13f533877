#pragma once
// Writes a context's pending changes (inserts, updated columns, deletes) in one SQLite transaction.
namespace vesko {

class ModelContext;

class StoreWriter {
public:
    // Commits everything or nothing. Throws StoreError after rolling back.
    static void write(ModelContext &context);
};

} // namespace vesko
