// Other running programs, on Windows.
#include "platform/process.h"

#include "platform/windows_api.h"

namespace quillmark::platform {

void allowToComeForward(std::int64_t pid) { AllowSetForegroundWindow(DWORD(pid)); }

}  // namespace quillmark::platform
