#pragma once
// The main window's selection: one of the planning pages, the settings page, or one project by identifier.
#include "model/store/PersistentIdentifier.h"

#include <QString>

namespace vesko {

struct SidebarItem {
    enum Kind { assistant, studio, designSystem, calendar, settings, project };
    Kind kind = calendar;
    PersistentIdentifier projectID; // only for `project`

    static SidebarItem forProject(PersistentIdentifier id) { return {project, std::move(id)}; }
    friend bool operator==(const SidebarItem &a, const SidebarItem &b)
    {
        return a.kind == b.kind && (a.kind != project || a.projectID == b.projectID);
    }
    QString toString() const;
};

} // namespace vesko
