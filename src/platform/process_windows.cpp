// Other running programs, on Windows.
#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace quillmark::platform {

void allowToComeForward(std::int64_t pid) { AllowSetForegroundWindow(DWORD(pid)); }

}  // namespace quillmark::platform
