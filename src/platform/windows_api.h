// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows API, without the min/max macros and the rarely used parts of <windows.h>.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
