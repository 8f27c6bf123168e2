#pragma once

// The main window's grid and navigator over the barcode table. Until the window definition
// holds DBGrid1 and DBNavigator1, stand-ins bound to sourceOutput take their place, so Erase all
// always runs with data-aware controls following it.

#include "app/TMainForm.h"

#include "dataset/DBGrid.h"
#include "dataset/DBNavigator.h"

namespace testsupport {

inline dataset::DBGrid* boundGrid(TMainForm& form)
{
    if (auto* grid = form.findChild<dataset::DBGrid*>("DBGrid1"))
        return grid;
    auto* grid = new dataset::DBGrid(form.centralWidget() ? form.centralWidget() : &form);
    grid->setObjectName("DBGrid1");
    grid->setGeometry(232, 104, 425, 273);
    grid->setDataSource(form.sourceOutput);
    auto* navigator = new dataset::DBNavigator(grid->parentWidget());
    navigator->setObjectName("DBNavigator1");
    navigator->setGeometry(232, 72, 420, 25);
    navigator->setDataSource(form.sourceOutput);
    return grid;
}

}  // namespace testsupport
