#pragma once
// The store of the application: its schema version and model classes, and where its file lives.
#include "model/store/Schema.h"

#include <QString>

namespace vesko {

// Schema version 1.0.0 with the application's model classes.
const Schema &veskoSchema();
// "Vesko.store" in the user's application data folder.
QString defaultStorePath();

} // namespace vesko
