// <windows.h> as every file of the Win32 front end includes it.
#pragma once

// The wide variants throughout: text is UTF-16 at every call.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

// <windows.h> names the ANSI or wide variant through these macros; the
// project has functions of the same names of its own.
#undef DeleteFile
#undef MessageBox
