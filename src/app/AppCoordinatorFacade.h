#pragma once

// The coordinator facade lives with the other facades, below the interface that follows it; the
// program's own code keeps reaching it by these names.
#include "application/services/AppCoordinatorFacade.h"

namespace ov::app {

using ov::AppCoordinatorFacade;
using ov::AppCoordinatorSnapshot;
using ov::ReopenDestination;

} // namespace ov::app
