// Identifiers of setup.exe's resources, shared by the resource script and the code.
#pragma once

#define ARV_IDI_PROGRAM 1
#define ARV_IDB_PROGRESS 2
