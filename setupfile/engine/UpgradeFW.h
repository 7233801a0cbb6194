// The engine's own firmware upgrader: the codec firmware library's front end, its lines in the
// run log under the source name "UpgradeFW" (failure lines only with the detail flag).
#pragma once

#include "setupfile/engine/EngineServices.h"

IFirmwareUpgrader& DefaultFirmwareUpgrader();
