#pragma once

// A test class whose every test has a fresh barcode table (DatasetFixture), the table's
// connection closed after it; all of it skipped on PostgreSQL without a server.

#include "DatasetFixture.h"

#include <QObject>
#include <QTest>

namespace testsupport
{

class DatasetTest : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { SKIP_WITHOUT_BACKEND(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.closeConnection(); }

  protected:
    DatasetFixture m_fixture;
};

} // namespace testsupport
