#pragma once

#include "scanner/ScannerLibrary.h"

class QApplication;

// Start-up after the application object exists: title, windows, message loop. Whatever escapes
// is shown in an error box; the result is always 0.
int runScanlet(QApplication& app, const ScannerLibrary::ProcAddress& scannerLibrary);
