// Where a program writes a file it was asked for. A regular file, or a name where nothing is
// yet, is written beside its name and renamed over it once complete, so it is never seen half
// written. Anything else that is there (a FIFO, a terminal, /dev/null, /dev/full) is written
// directly, since a rename would put a regular file in its place; so is standard output, named
// "-" or /dev/stdout, which is written where it stands, without truncating it. A symbolic link
// is written through: the file it leads to (landingPath()) is the one replaced.
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace files
{

class DescriptorWriter;

class OutputFile
{
  public:
    explicit OutputFile(const QString& name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether the file is replaced whole by a rename (a regular file or a new one), and so is
    // complete under its name once commit() returns. The file is synced before the rename; the
    // rename itself survives a power cut only once the caller syncs the folder.
    bool replacedWhole() const { return m_replaced; }
    // Whether the name stands for standard output ("-", /dev/stdout, /dev/fd/1).
    bool toStandardOutput() const { return m_stream == 1; }
    // "standard output" for "-", else the name as given.
    QString displayName() const;

    // Each returns false on failure, with errorString() saying why: for a write, the system's
    // own words ("No space left on device").
    bool open();
    QIODevice& device();
    // A regular file is synced and renamed into place; a direct one is flushed and closed.
    bool commit();
    QString errorString() const;

  private:
    QString m_name;
    int m_stream = -1; // the descriptor the name stands for (1 for "-" and /dev/stdout), or -1
    bool m_replaced = false;
    std::unique_ptr<QSaveFile> m_whole;
    std::unique_ptr<QFile> m_direct;
    std::unique_ptr<DescriptorWriter> m_writer; // writes the file's descriptor, keeping the system's reason
};

} // namespace files
