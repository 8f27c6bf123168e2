#pragma once

// A test class whose every test has a fresh barcode table and scratch folder (ScanletDbFixture),
// the table's connection closed after it; all of it skipped on PostgreSQL without a server.

#include "ScanletDbFixture.h"

#include <QObject>
#include <QTest>

namespace testsupport
{

class ScanletDbTest : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { SKIP_WITHOUT_BACKEND(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.closeConnection(); }

  protected:
    QString path(const QString& name) const { return m_fixture.path(name); }

    ScanletDbFixture m_fixture;
};

} // namespace testsupport
