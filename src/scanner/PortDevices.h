#pragma once

#include <QString>
#include <QStringList>

// For each port of the box (COM1 first), the device it stands for when one is present, as
// "/dev/ttyUSB0, USB-Serial Controller", or an empty text; the scanner library's own mapping.
QStringList presentPortDevices(int portCount);
