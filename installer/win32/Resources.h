// Identifiers of setup.exe's resources, shared by the resource script and the code.
#pragma once

#define ARV_IDI_PROGRAM 1
#define ARV_IDB_PROGRESS 2
// The progress picture drawn for 120, 144 and 192 dots per inch.
#define ARV_IDB_PROGRESS_120 3
#define ARV_IDB_PROGRESS_144 4
#define ARV_IDB_PROGRESS_192 5
