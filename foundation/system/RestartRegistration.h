// Asks Windows to restart the program after an update-driven restart of the machine.
#pragma once

// On Vista and later registers the running program for restart (no command line, no flags);
// older Windows lack the registration and nothing happens. The outcome is not reported.
void RegisterForRestart();
