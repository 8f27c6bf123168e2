#pragma once

#include <QString>

// The application's title: the caption of its error boxes. Start-up sets it.
inline constexpr char kScanletTitle[] = "Scanlet - CS1504 Bar Code Extraction Software";

void setApplicationTitle(const QString& title);
QString applicationTitle();
