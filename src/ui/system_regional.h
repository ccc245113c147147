// The system's regional date and time settings.
#pragma once

#include "platform/regional.h"

namespace quillmark {

platform::RegionalSettings systemRegionalSettings();

}  // namespace quillmark
