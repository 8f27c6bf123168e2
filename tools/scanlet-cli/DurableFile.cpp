#include "DurableFile.h"

#include "Failure.h"

#include "files/DiskSync.h"
#include "files/Landing.h"
#include "files/OutputFile.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

void writeDurably(const QString& file, const QByteArray& data)
{
    files::OutputFile out(file);
    std::fflush(stdout); // what was printed before comes first
    // A regular file's temporary is synced before it is renamed into place.
    if (!out.open() || out.device().write(data) != data.size() || !out.commit())
        throw Failure(kCsvFailure, QStringLiteral("cannot write %1: %2").arg(out.displayName(), out.errorString()));
    if (!out.replacedWhole())
        return;
    // The rename is on disk only once the folder that holds the file is: where its links lead.
    if (const int error = files::syncToDisk(QFileInfo(files::landingPath(file)).absolutePath()))
        throw Failure(kCsvFailure, QStringLiteral("%1 is written, but its folder cannot be synced to disk: %2")
                                       .arg(file, QString::fromLocal8Bit(std::strerror(error))));
}

bool keepsWhatIsWritten(const QString& file)
{
    return files::OutputFile(file).replacedWhole();
}

bool isStandardOutput(const QString& file)
{
    return files::OutputFile(file).toStandardOutput();
}
