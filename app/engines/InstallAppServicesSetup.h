// Hands the install engine what it takes from the application: the plug-in prompt and the
// command-line parser's reading of a switch with an optional value.
#pragma once

// Called once at start-up, before the install engine collects its devices.
void InstallInstallAppServices();
