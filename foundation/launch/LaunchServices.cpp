// The launcher's table of services from above the foundation; empty until their owners fill it.
#include "foundation/launch/LaunchServices.h"

namespace {
// Constant-initialised, so it is in place before any start-up code fills or reads it.
LAUNCH_SERVICES_TABLE g_launchServices = {NULL, NULL};
} // namespace

LAUNCH_SERVICES_TABLE& GetLaunchServices() { return g_launchServices; }
