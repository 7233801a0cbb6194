// What the helper services do for the requests of their pipes.
#pragma once

#include <windows.h>

// "c": starts the command of the "RunAsLoggedOnUser_" values in the logged-on user's session.
void RunCommandAsLoggedOnUser();
// "l:": removes the speaker and microphone endpoints of the device the identifier names (its
// hardware ID, with or without its enumerator, or its instance ID).
void RemoveSpeakerAndMicrophoneEndpoints(LPCSTR pszDeviceId);
// "d": deletes everything in the driver rollback folder.
void DeleteDriverRollbackFiles();
