// The layout of the forced pre-install's Run value, which the package's mini launcher reads at
// log-on: its writer and every reader take it from here (plain macros, nothing to link).
//
//   "<launcher>" <program>#<command line> -<marker>
#pragma once

// HKLM Run key value name ("PreInstall" + the product's run identifier).
#define PREINSTALL_RUN_VALUE_FORMAT "PreInstall%s"
#define PREINSTALL_RUN_ID "DURIRIVID32"
// The package's mini launcher, beside the program in the setup folder.
#define PREINSTALL_LAUNCHER_FILE "YORMini.exe"
// Between the program's path and the command line it is started with.
constexpr char PREINSTALL_RUN_PROGRAM_END = '#';
// The last switch of the value: the launcher acts only on a value that ends in " -" and this word
// of 15 characters.
#define PREINSTALL_RUN_MARKER "TLVRPREINSTALL1"
// The switch a continued stage carries and the one the post-restart runs get in its place.
#define PREINSTALL_CONTINUED_SWITCH "PRE_CONT_FLAG"
#define PREINSTALL_POST_REGRUN_SWITCH "PREINSTALL_FORCE_POST_REGRUN"
// The parent-folder switch, which names the folder of the stage that is over by then.
#define PREINSTALL_PARENT_PATH_SWITCH "PPATH"
