// Hands the application layer's services to the foundation's process launcher: the command-line
// parser reads the "SWTM" window-close switches of the program texts that it starts.
#pragma once

// Called once at start-up, before the first program is started.
void InstallLaunchServices();
