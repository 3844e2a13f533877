#pragma once
// Where the backend session is kept between launches. Neither operation reports failure: an unreadable session
// reads as none, a failed save is forgotten.
#include "backend/SupabaseSession.h"

#include <optional>

namespace vesko {

class SupabaseSessionStore {
public:
    virtual ~SupabaseSessionStore() = default;
    virtual std::optional<SupabaseSession> load() = 0;
    // Nothing removes the stored session.
    virtual void save(const std::optional<SupabaseSession> &session) = 0;
};

} // namespace vesko
