/*
 * Checks how ScannerLibrary::bind fills its function slots from a lookup that turns an ordinal
 * into an address. The tests pass it either csp2ProcAddress itself or a lambda that withholds
 * chosen ordinals by returning null, which stands for a library that lacks them. Withholding
 * ordinal 16 must raise an error that names it, while withheld optional ones leave their slots
 * null.
 */
#include "scanner/ScannerLibrary.h"

#include <QTest>

#include <map>

class TestScannerBinding : public QObject
{
    Q_OBJECT
  private slots:
    void bindsEachSlotToItsOrdinal();
    void missingOrdinalIsNamed();
    void optionalEntryPointsMayBeMissing();
    void eachOrdinalIsBoundOnce();
};

void TestScannerBinding::bindsEachSlotToItsOrdinal()
{
    const ScannerLibrary lib = ScannerLibrary::bind(csp2ProcAddress);
    const std::map<int32_t, void*> bound{
        {1, reinterpret_cast<void*>(lib.eraseMemory)},      {4, reinterpret_cast<void*>(lib.cts)},
        {5, reinterpret_cast<void*>(lib.symbologyName)},    {7, reinterpret_cast<void*>(lib.deviceId)},
        {9, reinterpret_cast<void*>(lib.packet)},           {11, reinterpret_cast<void*>(lib.protocol)},
        {14, reinterpret_cast<void*>(lib.softwareVersion)}, {15, reinterpret_cast<void*>(lib.systemStatus)},
        {16, reinterpret_cast<void*>(lib.readClock)},       {17, reinterpret_cast<void*>(lib.openPort)},
        {19, reinterpret_cast<void*>(lib.finish)},          {20, reinterpret_cast<void*>(lib.upload)},
        {29, reinterpret_cast<void*>(lib.setClock)},        {32, reinterpret_cast<void*>(lib.timeStampText)},
    };
    // Null is ruled out first, because a slot and a lookup that are both null would compare equal.
    for (const auto& [ordinal, address] : bound) {
        QVERIFY2(address, qPrintable(QString("ordinal %1 unbound").arg(ordinal)));
        QCOMPARE(address, csp2ProcAddress(ordinal));
    }
}

void TestScannerBinding::missingOrdinalIsNamed()
{
    try {
        ScannerLibrary::bind([](int32_t ordinal) { return ordinal == 16 ? nullptr : csp2ProcAddress(ordinal); });
        QFAIL("binding a library without ordinal 16 succeeded");
    } catch (const std::runtime_error& e) {
        QVERIFY(QString(e.what()).contains("ordinal 16"));
    }
}

// A vendor's library has neither the last error's text nor the progress hook, nor cancelling
// a wait or counting the barcodes that arrived.
void TestScannerBinding::optionalEntryPointsMayBeMissing()
{
    const ScannerLibrary lib =
        ScannerLibrary::bind([](int32_t ordinal) { return ordinal >= 100 ? nullptr : csp2ProcAddress(ordinal); });
    QVERIFY(lib.upload);
    QVERIFY(!lib.lastErrorText);
    QVERIFY(!lib.setProgressHook);
    QVERIFY(!lib.cancelWait);
    QVERIFY(!lib.barcodesReceived);

    const ScannerLibrary full = ScannerLibrary::bind(csp2ProcAddress);
    QCOMPARE(reinterpret_cast<void*>(full.lastErrorText), reinterpret_cast<void*>(&csp2LastErrorText));
    QCOMPARE(reinterpret_cast<void*>(full.setProgressHook), reinterpret_cast<void*>(&csp2SetProgressHook));
}

void TestScannerBinding::eachOrdinalIsBoundOnce()
{
    std::map<int32_t, int> rows;
    // An empty table is enough, since the lambda looks at the row's ordinal and ignores the slot.
    const csp2::EntryPoints none;
    csp2::forEachBinding(none, [&](const auto& row, const auto&) { ++rows[static_cast<int32_t>(row.ordinal)]; });
    // The keys are distinct ordinals: the 14 listed in the first test and the 4 optional ones make
    // 18. A row that repeats an ordinal adds no key but raises its count to 2, which the loop
    // below reports.
    QCOMPARE(rows.size(), std::size_t{18});
    for (const auto& [ordinal, count] : rows)
        QVERIFY2(count == 1, qPrintable(QString("ordinal %1 has %2 rows").arg(ordinal).arg(count)));
}

QTEST_GUILESS_MAIN(TestScannerBinding)
#include "TestScannerBinding.moc"
