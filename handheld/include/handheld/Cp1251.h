// The handheld keeps text in Windows-1251. The conversion lives in the store, which holds only
// text that the code page can hold.
#pragma once

#include "store/Cp1251.h"

namespace handheld {

using store::cp1251ToUtf8;
using store::utf8ToCp1251;

}  // namespace handheld
