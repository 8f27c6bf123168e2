// Each fuzz target's properties over its seeds (fuzz/seeds/TARGET) and the inputs once found
// (tests/fuzz/regressions/TARGET).
#include "AnswerReaderProperties.h"
#include "CsvWriterProperties.h"
#include "PacketSlicingProperties.h"
#include "XlsxWriterProperties.h"

#include <QDir>
#include <QTest>

using Check = const char* (*)(std::span<const uint8_t>);
// QFETCH moves values through the meta-type system, so the function pointer type must be declared
// to it before it can be a data column.
Q_DECLARE_METATYPE(Check)

class TestFuzzProperties : public QObject
{
    Q_OBJECT
  private slots:
    void holdForEveryKeptInput_data();
    void holdForEveryKeptInput();
};

void TestFuzzProperties::holdForEveryKeptInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Check>("check");
    const QString source = qEnvironmentVariable("SCANLET_SOURCE_DIR");
    // The Check(...) casts give all pairs one type, which the braced list needs; the functions'
    // own names would do as labels only.
    for (const auto& [target, check] : {std::pair{"answer-reader", Check(&fuzzing::checkAnswerReaderProperties)},
                                        std::pair{"packet-slicing", Check(&fuzzing::checkPacketSlicingProperties)},
                                        std::pair{"csv-writer", Check(&fuzzing::checkCsvWriterProperties)},
                                        std::pair{"xlsx-writer", Check(&fuzzing::checkXlsxWriterProperties)}}) {
        int seeds = 0;
        // Both folders feed one table, and a folder that does not exist simply lists no files.
        for (const QString& folder : {source + "/fuzz/seeds/" + target, source + "/tests/fuzz/regressions/" + target}) {
            const QDir dir(folder);
            for (const QString& name : dir.entryList(QDir::Files)) {
                QTest::addRow("%s/%s", target, qPrintable(name)) << dir.filePath(name) << check;
                // The bool adds 1 for a seed and 0 for a regression, so a target may have no
                // regressions yet.
                seeds += folder.contains("/seeds/");
            }
        }
        // A wrong source folder would otherwise leave the target without rows, and so unchecked.
        if (seeds == 0)
            qFatal("no seeds for the fuzz target %s", target);
    }
}

void TestFuzzProperties::holdForEveryKeptInput()
{
    QFETCH(QString, path);
    QFETCH(Check, check);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    // A null or empty result compares equal to QString() and passes; other text is the broken
    // property, shown in the failure.
    QCOMPARE(QString::fromLatin1(check(std::span(bytes, std::size_t(data.size())))), QString());
}

QTEST_GUILESS_MAIN(TestFuzzProperties)
#include "TestFuzzProperties.moc"
