#pragma once
// Fixture for the layer check: the backend may use the model.
#include "model/Upward.h"
