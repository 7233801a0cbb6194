// Hands the run's services to the foundation's process launcher: the command-line parser reads the
// "SWTM" window-close switches of the program texts that it starts, and the helper service starts
// programs as the logged-on user.
#pragma once

// Called once at start-up, before the first program is started.
void InstallLaunchServices();
