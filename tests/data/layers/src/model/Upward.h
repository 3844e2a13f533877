#pragma once
// Fixture for the layer check: a model header reaching up into the backend must be refused.
#include "backend/Client.h"
