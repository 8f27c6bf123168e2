// The library context against the virtual scanner over a real pseudo-terminal: every command,
// every injected fault, and buffers that nothing the scanner sends can overrun.
#include "VirtualScanner.h"
#include "csp2/Context.h"
#include "csp2/csp2.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace csp2;
using Bytes = std::vector<uint8_t>;

namespace
{

using namespace std::chrono_literals;

// Short enough to keep the suite fast, long enough for a loaded machine.
Timeouts fastTimeouts()
{
    // wakeAttempts keeps the library's default here. The fault rows that spoil every wake-up count
    // on it being five, and failureBoundMs reads it through this function.
    Timeouts t;
    t.firstByte = 600ms;
    t.interByte = 150ms;
    t.answerMargin = 300ms;
    return t;
}

// How long a failing call against fastTimeouts may take: every wake-up's wait, plus slack for
// the end of an answer and a loaded machine.
qint64 failureBoundMs()
{
    // With five wake-ups of 600 ms each, the bound is 5 * 600 + 1500 = 4500 ms. It is computed
    // from the same Timeouts that the context gets, so changing fastTimeouts moves both together.
    const Timeouts t = fastTimeouts();
    return (t.wakeAttempts * t.firstByte + 1500ms).count();
}

// Maps port index 0, named SCANLET_COM1, to the given path and leaves every other port unset. The
// configuration file doesn't exist and the device list is empty, so real serial ports on the test
// machine can't influence the result.
PortMap com1Is(const QString& path)
{
    return PortMap([path](const QString& name) { return name == QLatin1String("SCANLET_COM1") ? path : QString(); },
                   QStringLiteral("SCANLET_COM"), QStringLiteral("/nonexistent/ports.conf"),
                   [] { return std::vector<SerialDevice>{}; });
}

// A failed open is only logged, because QVERIFY returns void and can't be used in a function with
// a result. The caller still gets a context, and its first checked call then fails the test.
std::unique_ptr<Context> openOn(const VirtualScanner& scanner, Timeouts timeouts = fastTimeouts())
{
    auto context = std::make_unique<Context>(timeouts, com1Is(scanner.devicePath()));
    if (context->openPort(0) != Csp2Ok)
        qWarning("open failed: %s", context->lastErrorText().c_str());
    return context;
}

// Covers a time stamp with zero bytes, binary data, an empty barcode and a code above 15.
const char* kMemory = "# fixture\n"
                      "2 2026-12-01T08:30:00 4006381333931\n"
                      "4 2007-12-25T09:05:03 CODE 39, \"quoted\"\n"
                      "0 2000-01-01T00:00:00\n"
                      "65 2063-12-31T23:59:59 \\x00\\xff\\\\x\n";

// The decoded form of one line of kMemory. The two tables must be kept in step, row by row.
struct Expected {
    uint8_t symbology;
    DateTimeFields stamp;
    std::string data;
};
// The last row needs the explicit length 4: its data starts with a zero byte, so a plain literal
// would end up empty. The four bytes are 0x00, 0xFF, a backslash and the letter x, which the
// fixture spells with escapes.
const std::vector<Expected> kExpected = {
    {2, {2026, 12, 1, 8, 30, 0}, "4006381333931"},
    {4, {2007, 12, 25, 9, 5, 3}, "CODE 39, \"quoted\""},
    {0, {2000, 1, 1, 0, 0, 0}, ""},
    {65, {2063, 12, 31, 23, 59, 59}, std::string("\x00\xff\\x", 4)},
};

// Builds the bytes that the library should return for a row. A record is six bytes longer than its
// data, and its time stamp is the last four, so the 13 digits of row 0 give 19 bytes. The result
// of makeRecord is dereferenced directly, so this is for rows whose data fits a record.
Record expectedRecord(const Expected& e)
{
    const StampBytes stamp = encodeTimeStamp(e.stamp);
    return *makeRecord(e.symbology, std::span(reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size()), stamp);
}

// The memory file must exist before the scanner starts; its directory is the scanner's own.
struct Rig {
    explicit Rig(QStringList args, const QByteArray& memory = kMemory)
    {
        // The order matters: the directory gives the path, closing the file flushes its contents,
        // and only then is the scanner built with that path. Test arguments follow the memory
        // option.
        memoryDir = std::make_unique<QTemporaryDir>();
        const QString path = memoryDir->filePath(QStringLiteral("memory.txt"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(memory);
        file.close();
        scanner = std::make_unique<VirtualScanner>(QStringList{QStringLiteral("--memory"), path} + args);
    }
    // Declared before the scanner so that it is destroyed after it: members go in reverse order,
    // and the memory file outlives the process that uses it.
    std::unique_ptr<QTemporaryDir> memoryDir;
    std::unique_ptr<VirtualScanner> scanner;
};

// Fills buffers before a call, so that a byte still holding it afterwards counts as not written.
// The cast to char makes comparisons with buffer elements work whether char is signed or not.
constexpr char kSentinel = char(0xCC);

} // namespace

// Every test slot starts its own scanner and context, so no test depends on another having run. Qt
// Test calls each private slot, and a slot ending in _data supplies the rows for the one it is
// named after.
class TestCsp2Context : public QObject
{
    Q_OBJECT

  private slots:
    // Walks one session in order, checking the library's answers against both the command-line
    // settings and the scanner's own counters. The upload has to come first, since packets, device
    // id, protocol, status and version are read from what it stored.
    void everyCommandRoundTrips()
    {
        Rig rig({"--no-pacing", "--protocol", "7", "--status", "0x42", "--software-version", "TEST1.2"});
        QVERIFY2(rig.scanner->start(), qPrintable(rig.scanner->errorText()));
        auto lib = openOn(*rig.scanner);

        QCOMPARE(lib->upload(), int32_t(kExpected.size()));
        QVERIFY(lib->lastErrorText().empty());
        for (std::size_t i = 0; i < kExpected.size(); ++i) {
            char packet[300];
            const Record want = expectedRecord(kExpected[i]);
            QCOMPARE(lib->packet(packet, int32_t(i), 300), int32_t(want.size()));
            QCOMPARE(Bytes(packet, packet + want.size()), want);
            char text[32];
            // The size passed to the text functions leaves out the terminator: 29 here needs 30
            // bytes of buffer. The result is the number of characters, 19 for a full date and
            // time.
            QCOMPARE(lib->timeStampText(packet + want.size() - 4, text, 29), 19);
            QCOMPARE(QString::fromLatin1(text), QString::fromStdString(formatTimeStamp(kExpected[i].stamp)));
        }

        char id[32];
        QCOMPARE(lib->deviceId(id, 9), 8);
        // The id is binary and begins with a zero byte, so it is compared as bytes; a string
        // comparison would stop at once.
        QCOMPARE(Bytes(id, id + 8), (Bytes{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60}));
        QCOMPARE(lib->protocol(), 7);
        QCOMPARE(lib->systemStatus(), 0x42);
        char version[32];
        QCOMPARE(lib->softwareVersion(version, 9), 7);
        QCOMPARE(QString::fromLatin1(version), QStringLiteral("TEST1.2"));

        // The order is second, minute, hour, day, month, then year counted from 2000.
        unsigned char setTo[6] = {6, 5, 4, 3, 2, 31}; // 2031-02-03 04:05:06
        QCOMPARE(lib->setClock(setTo), Csp2Ok);
        const QDateTime wanted(QDate(2031, 2, 3), QTime(4, 5, 6));
        // The scanner's clock keeps running after it is set, so up to two seconds of difference is
        // accepted in either direction.
        QVERIFY(qAbs(QDateTime::fromString(rig.scanner->state().value("clock"), Qt::ISODate).secsTo(wanted)) <= 2);
        unsigned char clock[6] = {};
        QCOMPARE(lib->readClock(clock), Csp2Ok);
        const QDateTime read(QDate(2000 + clock[5], clock[4], clock[3]), QTime(clock[2], clock[1], clock[0]));
        QVERIFY2(qAbs(read.secsTo(wanted)) <= 2, qPrintable(read.toString(Qt::ISODate)));

        QCOMPARE(lib->finish(), Csp2Ok);
        QCOMPARE(rig.scanner->state().number("power-downs"), 1);

        // This follows a successful finish, so it also shows that a scanner that has been powered
        // down can be used again through the same context.
        QCOMPARE(lib->eraseMemory(), Csp2Ok);
        auto state = rig.scanner->state();
        QCOMPARE(state.number("erases"), 1);
        QVERIFY(state.barcodes.isEmpty());
        QCOMPARE(lib->records().size(), kExpected.size()); // the library's copy stays until the next upload
        QCOMPARE(lib->upload(), 0);
        QVERIFY(lib->records().empty());
        // Covers the whole session: no command sent above was refused by the scanner.
        QCOMPARE(rig.scanner->state().number("naks"), 0);
    }

    void setClockRefusesValuesOutOfRange()
    {
        Rig rig({"--no-pacing"});
        QVERIFY(rig.scanner->start());
        auto lib = openOn(*rig.scanner);
        // Hour 24 is the first value past the valid range, and all other fields are valid, so the
        // hour alone must cause the refusal.
        unsigned char bad[6] = {0, 0, 24, 1, 1, 0};
        QCOMPARE(lib->setClock(bad), Csp2ErrBadArgument);
        QVERIFY(!lib->lastErrorText().empty());
        QCOMPARE(lib->setClock(nullptr), Csp2ErrBadArgument);
        QCOMPARE(lib->readClock(nullptr), Csp2ErrBadArgument);
        // Zero commands means that the arguments were checked before even a wake-up was sent.
        QCOMPARE(rig.scanner->state().number("commands"), 0);
    }

    void faultsFailWithinTheirBoundAndKeepTheMemory_data()
    {
        // A fault names its kind, the command it hits and, for some kinds, a byte offset into the
        // answer. Number 4 is the second upload, so the first one always succeeds and leaves
        // records to protect.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("result"); // 1: any negative result

        // Commands 1 and 2 are the first upload's wake-up and upload; 3 and 4 the second's.
        QTest::newRow("CRC of the upload") << QStringList{"crc:#4"} << int(Csp2ErrCrc);
        QTest::newRow("upload truncated") << QStringList{"truncate:#4:30"} << int(Csp2ErrTimeout);
        QTest::newRow("upload refused") << QStringList{"nak:#4"} << int(Csp2ErrNak);
        QTest::newRow("upload unanswered") << QStringList{"silence:#4"} << int(Csp2ErrNoAnswer);
        QTest::newRow("garbage first") << QStringList{"garbage:#4:0"} << int(Csp2ErrMalformed);
        // The first record occupies offsets 18 to 36 of the answer, after 2 + 16 leading bytes, so
        // offset 25 falls inside it. The test requires a failure here but doesn't fix which one.
        QTest::newRow("garbage inside a record") << QStringList{"garbage:#4:25"} << 1;
        // The four records take 19 + 23 + 6 + 10 = 58 bytes, so they end at 18 + 58 = 76, where
        // the terminator should stand. A change to kMemory moves this offset.
        QTest::newRow("garbage before the terminator") << QStringList{"garbage:#4:76"} << 1;
        // Holding a byte back for 600 ms exceeds the 150 ms allowed between bytes.
        QTest::newRow("a slow byte") << QStringList{"slow:#4:10:600"} << int(Csp2ErrTimeout);
        // Commands 3 to 7 are all five attempts at waking the scanner. With one fewer spoiled, the
        // last attempt would succeed and the upload would go through.
        QTest::newRow("wake-up never answered")
            << QStringList{"silence:#3", "silence:#4", "silence:#5", "silence:#6", "silence:#7"}
            << int(Csp2ErrNoAnswer);
        QTest::newRow("wake-up always corrupt")
            << QStringList{"crc:#3", "crc:#4", "crc:#5", "crc:#6", "crc:#7"} << int(Csp2ErrCrc);
        QTest::newRow("wake-up truncated")
            << QStringList{"truncate:#3:5", "truncate:#4:5", "truncate:#5:5", "truncate:#6:5", "truncate:#7:5"}
            << int(Csp2ErrTimeout);
    }
    void faultsFailWithinTheirBoundAndKeepTheMemory()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, result);
        QStringList args{"--no-pacing"};
        for (const QString& fault : faults)
            args << "--fault" << fault;
        Rig rig(args);
        QVERIFY2(rig.scanner->start(), qPrintable(rig.scanner->errorText()));
        auto lib = openOn(*rig.scanner);
        QCOMPARE(lib->upload(), int32_t(kExpected.size()));
        // This has to be a copy: comparing against the context's own records after the failure
        // would compare them with themselves.
        const std::vector<Record> before = lib->records();

        QElapsedTimer timer;
        timer.start();
        const int32_t failed = lib->upload();
        const qint64 elapsed = timer.elapsed();
        // Errors are negative, so 1 can't be mistaken for a real error code in the table.
        if (result == 1)
            QVERIFY2(failed < 0, qPrintable(QString::number(failed)));
        else
            QCOMPARE(failed, result);
        QVERIFY(!lib->lastErrorText().empty());
        QVERIFY2(elapsed < failureBoundMs(), qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QCOMPARE(lib->records(), before);

        // The stored packets must also remain readable through the public call, not just be
        // present in records().
        char packet[300];
        QCOMPARE(lib->packet(packet, 0, 300), int32_t(before[0].size()));
    }

    void oneBadWakeUpIsRetried()
    {
        Rig rig({"--no-pacing", "--fault", "crc:#1", "--fault", "silence:#2"});
        QVERIFY(rig.scanner->start());
        auto lib = openOn(*rig.scanner);
        QCOMPARE(lib->upload(), int32_t(kExpected.size()));
        // Two spoiled wake-ups, a third that is answered, and the upload make four commands.
        QCOMPARE(rig.scanner->state().number("commands"), 4);
    }

    void failedClockReadLeavesTheBufferAlone()
    {
        // The answer breaks off after eight bytes. The clock values must reach the caller's buffer
        // only when the whole answer is good, so the old 1 to 6 must survive.
        Rig rig({"--no-pacing", "--fault", "truncate:get-time:8"});
        QVERIFY(rig.scanner->start());
        auto lib = openOn(*rig.scanner);
        unsigned char clock[6] = {1, 2, 3, 4, 5, 6};
        QCOMPARE(lib->readClock(clock), Csp2ErrTimeout);
        QCOMPARE(Bytes(clock, clock + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    }

    void refusedCommandsChangeNothing()
    {
        Rig rig({"--no-pacing", "--fault", "nak:clear", "--fault", "nak:set-time"});
        QVERIFY(rig.scanner->start());
        auto lib = openOn(*rig.scanner);
        QCOMPARE(lib->eraseMemory(), Csp2ErrNak);
        unsigned char time[6] = {0, 0, 12, 1, 1, 30};
        QCOMPARE(lib->setClock(time), Csp2ErrNak);
        // The return codes alone would not show that nothing happened, so the scanner's own memory
        // and counters are checked too.
        const auto state = rig.scanner->state();
        QCOMPARE(state.barcodes.size(), qsizetype(kExpected.size()));
        QCOMPARE(state.number("clock-sets"), 0);
        QCOMPARE(state.number("erases"), 0);
    }

    void aVanishedScannerFailsAndKeepsTheMemory()
    {
        Rig rig({"--no-pacing"});
        QVERIFY(rig.scanner->start());
        auto lib = openOn(*rig.scanner);
        QCOMPARE(lib->upload(), int32_t(kExpected.size()));
        // The port stays open in the library while the device behind it goes away, so the next
        // calls meet a dead descriptor rather than a silent scanner.
        rig.scanner->stop();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(lib->upload() < 0);
        QVERIFY(timer.elapsed() < failureBoundMs());
        QCOMPARE(lib->records().size(), kExpected.size());
        QVERIFY(lib->cts() < 0);
        // Said as it is, not in the C library's words for an old error number.
        const QString reason = QString::fromStdString(lib->lastErrorText());
        QVERIFY2(reason.contains(QLatin1String("disappeared")) && !reason.contains(QLatin1String("ioctl")),
                 qPrintable(reason));
    }

    // The scanner goes in the middle of its answer: the call fails at once, saying so, rather
    // than waiting out the answer's time-out and calling it a stop.
    void aScannerThatGoesMidAnswerIsSaidToBeGone()
    {
        Rig rig({"--no-pacing", "--fault", "slow:upload:5:3000"});
        QVERIFY(rig.scanner->start());
        Timeouts patient = fastTimeouts();
        // Waiting for the next byte would now take 2000 ms, so finishing within the 1500 ms
        // checked below shows that the hang-up itself ended the call.
        patient.interByte = 2000ms;
        auto lib = openOn(*rig.scanner, patient);
        // The hook is a plain function pointer and its lambda can't capture, so its state travels
        // through the context pointer. The flag keeps repeated calls at the same count from
        // stopping the scanner twice.
        struct Stop {
            VirtualScanner* scanner;
            bool stopped = false;
        } stop{rig.scanner.get()};
        lib->setProgressHook(
            [](void* context, int32_t bytes) {
                auto& s = *static_cast<Stop*>(context);
                if (bytes == 5 && !s.stopped) { // the upload's answer, held after its fifth byte
                    s.stopped = true;
                    s.scanner->stop();
                }
            },
            &stop);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(lib->upload(), int32_t(Csp2ErrIo));
        QVERIFY(stop.stopped);
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        const QString reason = QString::fromStdString(lib->lastErrorText());
        QVERIFY2(reason.contains(QLatin1String("hung up")) || reason.contains(QLatin1String("disappeared")),
                 qPrintable(reason));
    }

    void pacedAt9600TheDefaultBoundsHold()
    {
        // Pacing is left on and the library's default time-outs are used. Twenty records make an
        // answer of 2 + 16 + 20 * 19 + 1 + 2 = 401 bytes.
        VirtualScanner scanner({"--generate", "20"});
        QVERIFY(scanner.start());
        auto lib = openOn(scanner, Timeouts{});
        QCOMPARE(lib->upload(), 20);
    }

    void anAnswerSlowerThanTheLineFailsEarly()
    {
        // 2400 baud: each byte comes well within the byte time-out, the whole answer does not.
        VirtualScanner scanner({"--generate", "20", "--baud", "2400"});
        QVERIFY(scanner.start());
        Timeouts timeouts;
        // A smaller margin widens the gap between the allowed time and the time the answer needs.
        // The 1500 ms limit below lies between them, so reading the answer to its end would fail
        // the test.
        timeouts.answerMargin = 100ms;
        auto lib = openOn(scanner, timeouts);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(lib->upload(), Csp2ErrTimeout);
        // The answer needs about 1.9 s at 2400 baud; the bound at 9600 is about 0.6 s.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    }

    void waitsReportProgress()
    {
        struct Calls {
            QElapsedTimer clock;
            qint64 longestGap = 0;
            qint64 last = 0;
            std::vector<int32_t> bytes;
        } calls;
        const auto hook = [](void* context, int32_t bytesReceived) {
            auto& c = *static_cast<Calls*>(context);
            const qint64 now = c.clock.elapsed();
            c.longestGap = std::max(c.longestGap, now - c.last);
            c.last = now;
            c.bytes.push_back(bytesReceived);
        };

        // A silent scanner: the wake-ups' waits call the hook all along, with nothing received.
        VirtualScanner silent({"--generate", "2", "--fault", "silence:any"});
        QVERIFY(silent.start());
        Timeouts oneWake = fastTimeouts();
        // Two silent wake-ups of 600 ms make about 1.2 s of waiting. Ten hook calls in that time
        // need an interval of roughly 120 ms or less.
        oneWake.wakeAttempts = 2;
        auto lib = openOn(silent, oneWake);
        lib->setProgressHook(hook, &calls);
        calls.clock.start();
        QCOMPARE(lib->upload(), Csp2ErrNoAnswer);
        const qint64 waited = calls.clock.elapsed();
        QVERIFY2(calls.bytes.size() >= 10, qPrintable(QString::number(calls.bytes.size())));
        QVERIFY(std::all_of(calls.bytes.begin(), calls.bytes.end(), [](int32_t n) { return n == 0; }));
        // Never longer between two calls than the interval, with slack for a loaded machine.
        QVERIFY2(std::max(calls.longestGap, waited - calls.last) < 250, qPrintable(QString::number(calls.longestGap)));

        // A paced upload: the count grows to the whole answer, 16 identity bytes and 19 a record.
        VirtualScanner paced({"--generate", "100", "--baud", "115200"});
        QVERIFY(paced.start());
        lib = openOn(paced);
        // Clears the gaps and counts of the silent run; the clock must then be started again
        // before the hook reads it.
        calls = {};
        lib->setProgressHook(hook, &calls);
        calls.clock.start();
        QCOMPARE(lib->upload(), 100);
        // For 100 records this is 2 + 16 + 1900 + 1 + 2 = 1921 bytes.
        const int32_t answerSize = 2 + 16 + 100 * 19 + 1 + 2;
        QCOMPARE(calls.bytes.back(), answerSize);
        // Only counts strictly between nothing and the whole answer are taken, so a hook called
        // just at the start and the end would not pass.
        QVERIFY2(std::count_if(calls.bytes.begin(), calls.bytes.end(),
                               [&](int32_t n) { return n > 0 && n < answerSize; }) > 5,
                 "the upload's bytes were not reported as they came");

        lib->setProgressHook(nullptr, nullptr);
        calls.bytes.clear();
        QCOMPARE(lib->upload(), 100);
        QVERIFY(calls.bytes.empty());
    }

    // The hook counts the barcodes of the answer as they arrive, and cancelling from it ends
    // the call at once, the library's memory as it was; the next call runs whole.
    void theHostCountsBarcodesAndCancels()
    {
        VirtualScanner paced({"--generate", "60"}); // 1.3 s at 9600 baud
        QVERIFY(paced.start());
        auto lib = openOn(paced);
        QCOMPARE(lib->upload(), 60);
        // Outside a running upload there is no count, and -1 tells that apart from an upload that
        // has received no barcode yet.
        QCOMPARE(lib->barcodesReceived(), -1);
        struct Seen {
            Context* lib;
            std::vector<int32_t> barcodes;
        } seen{lib.get(), {}};
        lib->setProgressHook(
            [](void* context, int32_t) {
                auto& s = *static_cast<Seen*>(context);
                s.barcodes.push_back(s.lib->barcodesReceived());
                if (s.barcodes.back() >= 10)
                    s.lib->cancelWait();
            },
            &seen);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(lib->upload(), int32_t(Csp2ErrCancelled));
        // The whole answer takes about 1.3 s, so ending within 1000 ms shows that the rest was not
        // read first.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(QString::fromStdString(lib->lastErrorText()).contains("cancelled"));
        QVERIFY(std::is_sorted(seen.barcodes.begin(), seen.barcodes.end()));
        // At this line speed the hook sees each record arrive, so the count stops at exactly 10,
        // and no call follows the cancellation.
        QCOMPARE(seen.barcodes.back(), 10);
        QCOMPARE(lib->records().size(), std::size_t{60}); // the earlier upload's
        // With the hook still in place, the next upload would be cancelled at its tenth barcode as
        // well.
        lib->setProgressHook(nullptr, nullptr);
        QCOMPARE(lib->upload(), 60);
    }

    void aLargeMemoryUploads()
    {
        VirtualScanner scanner({"--generate", "3000", "--no-pacing"});
        QVERIFY(scanner.start());
        // The library's own bounds: the short ones of the fault tests leave a loaded machine too
        // little time to build a large answer, and this test is about size, not time-outs.
        auto lib = openOn(scanner, Timeouts{});
        // The answer is 3000 * 19 + 21 = 57,021 bytes. It must stay below the cap that the flood
        // test runs into, so the cap has to lie between the two tests' sizes.
        QCOMPARE(lib->upload(), 3000);
        QCOMPARE(scanner.state().barcodes.size(), 3000);
    }

    // A device that sends valid records beyond what a scanner holds is refused once the answer
    // would pass the cap, not read to its end; what the library held stays.
    void aFloodIsRefusedAtTheCap()
    {
        VirtualScanner flood({"--generate", "4000", "--no-pacing"}); // 76,000 bytes
        QVERIFY(flood.start());
        auto lib = openOn(flood, Timeouts{});
        int32_t most = 0;
        lib->setProgressHook(
            [](void* most, int32_t bytes) {
                *static_cast<int32_t*>(most) = std::max(*static_cast<int32_t*>(most), bytes);
            },
            &most);
        QCOMPARE(lib->upload(), int32_t(Csp2ErrMalformed));
        QVERIFY2(QString::fromStdString(lib->lastErrorText())
                     .contains(QString("runs past %1 bytes").arg(wire::kMaxAnswerSize)),
                 lib->lastErrorText().c_str());
        // The count reported to the host must not pass the cap either, so the excess is refused
        // before it is taken in.
        QVERIFY2(most <= int32_t(wire::kMaxAnswerSize), qPrintable(QString::number(most)));
        QVERIFY(lib->records().empty());
        QCOMPARE(flood.state().barcodes.size(), 4000);
    }

    void buffersAreNeverOverrun()
    {
        // With 250 digits the record is 250 + 6 = 256 bytes. It becomes the fifth barcode, index
        // 4.
        const QByteArray longBarcode = "2 2026-01-01T00:00:00 " + QByteArray(250, '9') + "\n";
        Rig rig({"--no-pacing"}, QByteArray(kMemory) + longBarcode);
        QVERIFY(rig.scanner->start());
        auto lib = openOn(*rig.scanner);

        char buffer[400];
        auto reset = [&] { std::memset(buffer, kSentinel, sizeof buffer); };
        // True when every byte from the given offset to the end still holds the sentinel; offset 0
        // checks that the call wrote nothing at all.
        auto untouchedFrom = [&](std::size_t from) {
            return std::all_of(buffer + from, buffer + sizeof buffer, [](char c) { return c == kSentinel; });
        };

        reset();
        QCOMPARE(lib->deviceId(buffer, 9), Csp2ErrNoData);
        QCOMPARE(lib->protocol(), Csp2ErrNoData);
        QCOMPARE(lib->packet(buffer, 0, 100), Csp2ErrNoSuchBarcode);
        QVERIFY(untouchedFrom(0));

        QCOMPARE(lib->upload(), 5);
        reset();
        // A packet is handed over whole or not at all: even one byte short, at 255, leaves the
        // buffer as it was.
        QCOMPARE(lib->packet(buffer, 4, 100), Csp2ErrTooLong);
        QCOMPARE(lib->packet(buffer, 4, 255), Csp2ErrTooLong);
        QVERIFY(untouchedFrom(0));
        QCOMPARE(lib->packet(buffer, 4, 256), 256);
        QVERIFY(untouchedFrom(256));
        reset();
        const int32_t len0 = int32_t(expectedRecord(kExpected[0]).size());
        QCOMPARE(lib->packet(buffer, 0, len0), len0);
        QVERIFY(untouchedFrom(std::size_t(len0)));
        for (int32_t index : {-1, 5, INT32_MAX, INT32_MIN})
            QCOMPARE(lib->packet(buffer, index, 100), Csp2ErrNoSuchBarcode);
        QCOMPARE(lib->packet(nullptr, 0, 100), Csp2ErrBadArgument);
        QCOMPARE(lib->packet(buffer, 0, -1), Csp2ErrBadArgument);

        reset();
        // The id is binary, so it is never cut: seven bytes are refused without writing. On
        // success eight bytes are written and no terminator follows.
        QCOMPARE(lib->deviceId(buffer, 7), Csp2ErrTooLong);
        QVERIFY(untouchedFrom(0));
        QCOMPARE(lib->deviceId(buffer, 9), 8);
        QVERIFY(untouchedFrom(8));

        reset();
        // Text is cut instead, and the error is still returned. Size 3 stores three characters and
        // a terminator at offset 3, so the buffer is untouched from 4.
        QCOMPARE(lib->softwareVersion(buffer, 3), Csp2ErrTooLong);
        QCOMPARE(QByteArray(buffer), QByteArray("SIM"));
        QVERIFY(untouchedFrom(4));
        reset();
        QCOMPARE(lib->softwareVersion(buffer, 9), 8);
        QVERIFY(untouchedFrom(9));

        const StampBytes packed = encodeTimeStamp({2026, 12, 1, 8, 30, 0});
        const char stamp[4] = {char(packed[0]), char(packed[1]), char(packed[2]), char(packed[3])};
        reset();
        QCOMPARE(lib->timeStampText(stamp, buffer, 10), Csp2ErrTooLong);
        QCOMPARE(QByteArray(buffer), QByteArray("2026-12-01"));
        QVERIFY(untouchedFrom(11));
        reset();
        // Even size 0 writes the terminator, so a text buffer needs at least one byte.
        lib->timeStampText(stamp, buffer, 0);
        QCOMPARE(buffer[0], '\0');
        QVERIFY(untouchedFrom(1));
        QCOMPARE(lib->timeStampText(nullptr, buffer, 29), Csp2ErrBadArgument);
        QCOMPARE(buffer[0], '\0');
        QCOMPARE(lib->timeStampText(stamp, nullptr, 29), Csp2ErrBadArgument);

        // Known codes, codes above 15 and negative ones must all give a name that fits in 39
        // characters plus a terminator.
        for (int32_t code : {0, 2, 14, 15, 16, 0x41, 255, -1, INT32_MIN}) {
            reset();
            QVERIFY(lib->symbologyName(code, buffer, 39) > 0);
            QVERIFY(std::strlen(buffer) <= 39);
            QVERIFY(untouchedFrom(std::strlen(buffer) + 1));
        }
        char other[40];
        lib->symbologyName(15, other, 39);
        // A code above 15 gets the same name as 15.
        lib->symbologyName(0x41, buffer, 39);
        QCOMPARE(QByteArray(buffer), QByteArray(other));
        reset();
        QCOMPARE(lib->symbologyName(2, buffer, 2), Csp2ErrTooLong);
        QVERIFY(untouchedFrom(3));
    }

    void ports()
    {
        VirtualScanner a({"--no-pacing"});
        VirtualScanner b({"--no-pacing", "--generate", "2"});
        QVERIFY(a.start());
        QVERIFY(b.start());
        // Index 0 is COM1, so the third port leads to a device that doesn't exist and the fourth
        // has no setting at all. The two cases give the same error code but different texts.
        const auto env = [&](const QString& name) {
            return name == QLatin1String("SCANLET_COM1")   ? a.devicePath()
                   : name == QLatin1String("SCANLET_COM2") ? b.devicePath()
                   : name == QLatin1String("SCANLET_COM3") ? QStringLiteral("/nonexistent/ttyUSB7")
                                                           : QString();
        };
        auto map = [&] {
            return PortMap(env, QStringLiteral("SCANLET_COM"), QStringLiteral("/nonexistent/ports.conf"),
                           [] { return std::vector<SerialDevice>{}; });
        };
        Context first(fastTimeouts(), map());
        Context second(fastTimeouts(), map());

        QCOMPARE(first.upload(), Csp2ErrNoPortOpen);
        QCOMPARE(first.cts(), Csp2ErrNoPortOpen);
        QCOMPARE(first.openPort(0), Csp2Ok);
        QVERIFY(first.cts() < 0); // a pseudo-terminal has no modem lines
        QVERIFY(QByteArray::fromStdString(first.lastErrorText()).contains("modem"));

        // The first context holds the port exclusively, so a second one is refused even within the
        // same process.
        QCOMPARE(second.openPort(0), Csp2ErrDeviceBusy);
        QVERIFY(QByteArray::fromStdString(second.lastErrorText()).contains("busy"));

        // Opening COM2 lets COM1 go, so another opener can have it.
        QCOMPARE(first.openPort(1), Csp2Ok);
        QCOMPARE(first.upload(), 2);
        QCOMPARE(second.openPort(0), Csp2Ok);
        // Scanner a is empty while b holds two barcodes, so the counts 2 and 0 show which device
        // each context reached.
        QCOMPARE(second.upload(), 0);

        QCOMPARE(first.openPort(2), Csp2ErrNoSuchDevice);
        QVERIFY(QByteArray::fromStdString(first.lastErrorText()).contains("/nonexistent/ttyUSB7"));
        QCOMPARE(first.openPort(3), Csp2ErrNoSuchDevice);
        QVERIFY(QByteArray::fromStdString(first.lastErrorText()).contains("SCANLET_COM4"));
        // Valid indices run from 0 to 15, and both neighbours of that range are tried.
        QCOMPARE(first.openPort(-1), Csp2ErrBadPortIndex);
        QCOMPARE(first.openPort(16), Csp2ErrBadPortIndex);
    }
};

// Supplies main with a core application, so the suite runs without a display. The moc file below
// is needed because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestCsp2Context)
#include "TestCsp2Context.moc"
