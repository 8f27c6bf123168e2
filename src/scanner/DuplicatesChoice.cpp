/*
 * Keeps one boolean in an INI file, opening the settings anew on each call, so the class holds no
 * state.
 */
#include "scanner/DuplicatesChoice.h"

#include "scanlet/Error.h"

#include <QSettings>
#include <QStandardPaths>

namespace
{
constexpr auto kSkipKey = "extract/skipDuplicates";
}

QString DuplicatesChoice::file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/scanlet/window.ini");
}

bool DuplicatesChoice::skip()
{
    // A missing file or key reads as false.
    return QSettings(file(), QSettings::IniFormat).value(kSkipKey, false).toBool();
}

void DuplicatesChoice::setSkip(bool skip)
{
    QSettings settings(file(), QSettings::IniFormat);
    settings.setValue(kSkipKey, skip);
    // Writes now instead of at destruction, so that status() below can report a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        scanlet::fail(QString("Cannot keep the choice in %1: the folder or the file cannot be written. The choice "
                              "holds until Scanlet ends.")
                          .arg(file()));
}
