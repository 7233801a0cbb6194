// Ids of the helper programs among the program's "FILES" resources; plain defines, so that the
// resource script that embeds the programs reads the same numbers as the code that extracts them.
#pragma once

#define YORSRV_RESOURCE_ID 188
#define YORMPSRV_RESOURCE_ID 199
#define YORSRV2_RESOURCE_ID 201
#define REBOOT_PROMPT_RESOURCE_ID 2000
// The scheduled task's program and its task definition (UTF-16 with a byte-order mark).
#define YORTASK_PROGRAM_RESOURCE_ID 2001
#define YORTASK_DEFINITION_RESOURCE_ID 2002
// The extension service program, built for 32-bit and for 64-bit Windows.
#define EXT_SERVICE_32_RESOURCE_ID 202
#define EXT_SERVICE_64_RESOURCE_ID 203
