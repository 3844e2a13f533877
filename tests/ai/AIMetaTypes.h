#pragma once
// The AI types the data-driven tests carry in their rows.
#include "ai/AIProviderError.h"
#include "ai/AIProviderKind.h"

#include <QMetaType>

Q_DECLARE_METATYPE(vesko::AIProviderError::Kind)
Q_DECLARE_METATYPE(vesko::AIProviderKind)
