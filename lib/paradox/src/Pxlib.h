// pxlib's header, which declares C functions without saying so to C++.
#pragma once

extern "C" {
#include <paradox.h>
}
