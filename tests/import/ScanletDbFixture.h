#pragma once

// The barcode table scanlet-db works on in a test, and a scratch folder for its files; both
// fresh at each reset.

#include "DatasetFixture.h"
#include "ScanletDbRun.h"

#include <QTemporaryDir>

#include <optional>

namespace testsupport
{

class ScanletDbFixture : public DatasetFixture
{
  public:
    void reset()
    {
        DatasetFixture::reset();
        m_files.emplace();
    }

    QString folder() const { return m_files->path(); }
    QString path(const QString& name) const { return m_files->filePath(name); }

    // scanlet-db on the table, the fixture's own connection closed first.
    ScanletDbRun scanletDb(const QStringList& arguments, const QByteArray& input = {})
    {
        closeConnection();
        return testsupport::scanletDb(arguments, input);
    }

  private:
    std::optional<QTemporaryDir> m_files;
};

} // namespace testsupport
