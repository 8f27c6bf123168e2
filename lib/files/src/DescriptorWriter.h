// Writes to a descriptor with the system's own calls. Qt's file buffer loses the reason of a
// short write (a full disk, a file size limit: "Unknown error"); this one keeps it.
#pragma once

#include <QByteArray>
#include <QIODevice>

namespace files
{

class DescriptorWriter : public QIODevice
{
  public:
    // Up to bufferSize bytes wait before they are written; 0 writes each write at once.
    DescriptorWriter(int descriptor, qsizetype bufferSize);

    // Writes out what waits; false with errorString() saying the system's reason.
    bool drain();
    // Whether a write failed; nothing is written after that.
    bool failed() const { return m_failed; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

  private:
    bool writeOut(const char* data, qint64 length);
    int m_descriptor;
    qsizetype m_bufferSize;
    QByteArray m_waiting;
    bool m_failed = false;
};

} // namespace files
