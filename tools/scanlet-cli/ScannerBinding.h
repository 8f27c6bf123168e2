// The scanner library's entry points, bound through the library's own binding table as the
// window binds them.
#pragma once

#include "csp2/Binding.h"

using Library = csp2::EntryPoints;

// Throws errors::Error naming an ordinal that the library lacks.
Library bindLibrary();
