// The program's version, written at the head of every log line and into the version resource.
#pragma once

#define YOR_VERSION_MAJOR 7
#define YOR_VERSION_MINOR 236
#define YOR_VERSION_BUILD 1
#define YOR_VERSION_REVISION 1
#define YOR_VERSION_TEXT "7.236.1.1"
