/*
 * Gives each selection kind a fixed text name, and a project its identifier's text in parentheses;
 * a kind outside the enum falls through to an empty string.
 */
#include "ui/shell/SidebarItem.h"

using namespace Qt::StringLiterals;

namespace vesko {

QString SidebarItem::toString() const
{
    switch (kind) {
    case assistant:
        return u"assistant"_s;
    case studio:
        return u"studio"_s;
    case designSystem:
        return u"designSystem"_s;
    case calendar:
        return u"calendar"_s;
    case settings:
        return u"settings"_s;
    case project:
        return u"project(%1)"_s.arg(projectID.toString());
    }
    return {};
}

} // namespace vesko
