#include "app/TMainForm.h"
#include "browse/TFindBarcodes.h"

#include "scanlet/BarcodeTable.h"

// One browse window, made the first time and kept: it keeps its search between showings.
void TMainForm::FindBarcodes1Click()
{
    if (!m_findBarcodes)
        m_findBarcodes = new TFindBarcodes(scanlet::aliasName, scanlet::tableFile, this);
    m_findBarcodes->present();
}
