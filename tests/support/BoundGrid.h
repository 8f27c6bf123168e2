#pragma once

// The main window's grid, bound to the barcode table by the window itself.

#include "app/TMainForm.h"

#include "dataset/DBGrid.h"

namespace testsupport
{

inline dataset::DBGrid* boundGrid(TMainForm& form)
{
    return form.findChild<dataset::DBGrid*>("DBGrid1");
}

} // namespace testsupport
