#include "backend/SharedTask.h"
