// The test bed's one answer to "which folder": the Windows folder and the system folders as each
// process reaches them. Plain Win32 and nothing else, so that the test bed's stand-in libraries and
// programs (testbed/difx, testbed/toolrecorder) take their folders from here as the tests do.
#pragma once

#include <string>

namespace testbed {

// The prefix's Windows folder, e.g. C:\windows.
std::string WindowsFolder();
// The Windows folder's temporary folder, e.g. C:\windows\Temp: where the program makes the copies
// of itself that run in its place.
std::string WindowsTempFolder();
// ---- The system folders: the one answer to "where does the program look" ----
// Under WOW64 every file access of a 32-bit process through "system32" lands in SysWOW64, so
// fixtures take their folders from here, never from literal paths (a test checks that).
// Wine 8.0 unlike Windows: "system32\DriverStore" is redirected too; "SOFTWARE\Wow6432Node\X" named by a 32-bit process in its default view becomes "...\Wow6432Node\Wow6432Node\X".
//
// The system folder the shipped 32-bit program sees as its "system32" (GetSystemDirectory in the
// i686 build; GetSystemWow64Directory in the x86_64 build on 64-bit Windows), so that a fixture put
// where the shipped program looks lands in the same physical folder in both builds.
std::string ProgramSystemFolder();
// The native system folder, where 64-bit Windows' own tools and the device installer look (under
// WOW64 through the "Sysnative" alias).
std::string NativeSystemFolder();
// The native driver store ("<native system folder>\DriverStore").
std::string DriverStoreFolder();
// The system folder of this test process's own bitness (SysWOW64 under WOW64, else the system
// folder): for libraries this process loads, programs built with it, and files this build's code
// reaches through the system folder's name with redirection on. It differs between the builds, so
// a fixture of the shipped program never takes it.
std::string OwnBitnessSystemFolder();
// The system folder's name as GetSystemDirectory gives it: the same text in both builds and for
// the service manager. For comparing texts only; a file access through it follows the process's
// bitness.
std::string SystemFolderName();

} // namespace testbed
