// The virtual scanner seen from the line: raw frames in and out, its options, and that it
// never outlives the test that started it.
#include "VirtualScanner.h"
#include "csp2/Protocol.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Bytes = std::vector<uint8_t>;
using csp2::wire::Command;

namespace
{

// The slave side, raw, as a host would use it.
class RawLine
{
  public:
    // Non-blocking, so neither the open nor a read can hang the test, and O_NOCTTY keeps the
    // device from becoming the test's controlling terminal. A failed open leaves m_fd at -1, which
    // isOpen() reports.
    explicit RawLine(const QString& path) : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios tio{};
        // Without raw mode the terminal driver would echo bytes, hold input until a newline and
        // translate some control characters, which would spoil binary frames.
        if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~RawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // The whole frame must go out in one write; a short count or an error fails the test.
    void send(const Bytes& bytes) { QCOMPARE(::write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Reads until the answer is a complete frame for that command, or nothing comes for a while.
    Bytes answer(Command command, int quietMs = 500)
    {
        Bytes got;
        // Everything received so far is parsed again on each pass, so a frame may come in pieces
        // of any size. quietMs limits the wait for the next piece, not the whole answer: a paced
        // upload may take longer in total.
        while (csp2::parseAnswer(got, command).status == csp2::ParseStatus::NeedMore) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, quietMs) <= 0)
                break;
            uint8_t buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
        }
        // After silence this is whatever arrived, perhaps nothing; answersOnlyWhileInItsCradle()
        // relies on the empty result.
        return got;
    }

  private:
    // Owned by this object; -1 if the device did not open.
    int m_fd;
};

} // namespace

// The cases share no state: each starts its own scanner with the options it needs. Those about
// frames use VirtualScanner and RawLine, while those about exit codes and printed text run the
// program directly in a QProcess.
class TestCs1504Sim : public QObject
{
    Q_OBJECT

  private slots:
    void answersFramesOnTheLine()
    {
        VirtualScanner scanner({"--no-pacing", "--device-id", "0102030405060708", "--software-version", "AB"});
        QVERIFY(scanner.start());
        RawLine line(scanner.devicePath());
        QVERIFY(line.isOpen());

        line.send(csp2::buildCommand(Command::Interrogate));
        const Bytes identity = line.answer(Command::Interrogate);
        // The 16 hex digits of --device-id become eight bytes, and the version "AB" is filled up
        // with zeros to eight, so the payload is 2 + 8 + 8 = 18 bytes.
        QCOMPARE(identity,
                 csp2::buildFrame(csp2::wire::kAck, Bytes{1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 'A', 'B', 0, 0, 0, 0, 0, 0}));

        Bytes badCrc = csp2::buildCommand(Command::ClearBarcodes);
        // One flipped bit in the last byte spoils the checksum but keeps the length, so the frame
        // is complete and must be refused, not waited for.
        badCrc.back() ^= 1;
        line.send(badCrc);
        QCOMPARE(line.answer(Command::ClearBarcodes), csp2::buildFrame(csp2::wire::kNak));

        line.send(csp2::buildFrame(0x42)); // no such command
        QCOMPARE(line.answer(Command::ClearBarcodes), csp2::buildFrame(csp2::wire::kNak));

        // 31 is a possible day and 2 a possible month, so checking each byte's range alone would
        // let this through.
        line.send(csp2::buildCommand(Command::SetTime, Bytes{0, 0, 0, 31, 2, 30})); // 31 February
        QCOMPARE(line.answer(Command::SetTime), csp2::buildFrame(csp2::wire::kNak));

        const auto state = scanner.state();
        // Refused frames count as commands too: one good Interrogate and three refusals make 4. No
        // clock set shows that the impossible date was not applied.
        QCOMPARE(state.number("commands"), 4);
        QCOMPARE(state.number("naks"), 3);
        QCOMPARE(state.number("clock-sets"), 0);
        QCOMPARE(state.value("device-id"), QStringLiteral("0102030405060708"));
    }

    void pacesItsAnswersAtTheLineSpeed()
    {
        VirtualScanner scanner({"--generate", "10", "--baud", "4800"});
        QVERIFY(scanner.start());
        RawLine line(scanner.devicePath());
        QElapsedTimer timer;
        // Started before the send, because the time the command itself takes on the line counts as
        // well.
        timer.start();
        line.send(csp2::buildCommand(Command::UploadBarcodes));
        const Bytes upload = line.answer(Command::UploadBarcodes);
        // 2 + 16 + 190 + 3 = 211 bytes. With the 5 of the command that is 216, and at 11 bits a
        // byte 216 * 11 / 4800 gives 0.495 s.
        QCOMPARE(upload.size(), std::size_t(2 + 16 + 10 * 19 + 3));
        // 5 bytes in and 211 out at 4800 baud take 495 ms; the line must not be faster than that.
        QVERIFY2(timer.elapsed() >= 480, qPrintable(QString::number(timer.elapsed())));
    }

    void generatedMemoryIsReproducible()
    {
        // Neither has a fixed clock, so their time stamps may differ; the comparison below
        // therefore starts at the third word of each line, after the type and the time.
        VirtualScanner a({"--generate", "5", "--seed", "3", "--digits", "8"});
        VirtualScanner b({"--generate", "5", "--seed", "3", "--digits", "8"});
        QVERIFY(a.start());
        QVERIFY(b.start());
        const QStringList first = a.state().barcodes, second = b.state().barcodes;
        QCOMPARE(first.size(), 5);
        for (qsizetype i = 0; i < first.size(); ++i) {
            QCOMPARE(first[i].section(' ', 2), second[i].section(' ', 2));
            QVERIFY(QRegularExpression("^3 \\S+ \\d{8}$").match(first[i]).hasMatch()); // EAN-8
        }
        // Stamped from the scanner's clock, so that a fixed clock gives the same barcodes each run.
        VirtualScanner fixed({"--generate", "2", "--clock", "2026-12-01T12:00:00"});
        QVERIFY(fixed.start());
        // The second and last barcode is stamped one minute before the clock. value(1) gives an
        // empty string if there is no such barcode, so the comparison fails instead of reading
        // past the end.
        QCOMPARE(fixed.state().barcodes.value(1).section(' ', 1, 1), QString("2026-12-01T11:59:00"));
    }

    void stopsWhenItsInputClosesOrOnSigterm()
    {
        for (bool sigterm : {false, true}) {
            QProcess process;
            process.start(VirtualScanner::programPath(), {"--no-pacing"});
            // Its first output shows that it is up. A SIGTERM sent before the program handles the
            // signal would simply kill it.
            QVERIFY(process.waitForReadyRead(5000));
            QElapsedTimer timer;
            timer.start();
            // Closing the write channel ends the program's standard input. The system does the
            // same when a test process dies, so this path is what keeps a scanner from being left
            // behind.
            if (sigterm)
                process.terminate();
            else
                process.closeWriteChannel();
            QVERIFY(process.waitForFinished(3000));
            // QProcess reports death by an unhandled signal as CrashExit, so a normal exit shows
            // that the program caught SIGTERM and ended by itself.
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
        }
    }

    void aFaultCanHitTheNthCommandOfOneKind()
    {
        VirtualScanner scanner({"--no-pacing", "--generate", "1", "--fault", "nak:upload#2"});
        QVERIFY(scanner.start());
        RawLine line(scanner.devicePath());
        const Bytes nak = csp2::buildFrame(csp2::wire::kNak);
        // Only the second upload is refused. If the Interrogate commands counted too, the first
        // upload would already be command 2 and the first round would fail.
        for (bool refused : {false, true, false}) {
            line.send(csp2::buildCommand(Command::Interrogate)); // no upload: not counted as one
            QVERIFY(line.answer(Command::Interrogate) != nak);
            line.send(csp2::buildCommand(Command::UploadBarcodes));
            QCOMPARE(line.answer(Command::UploadBarcodes) == nak, refused);
        }
        QCOMPARE(scanner.state().number("naks"), 1);
    }

    void answersOnlyWhileInItsCradle()
    {
        QTemporaryDir dir;
        const QString cradle = dir.filePath("in-cradle");
        VirtualScanner scanner({"--no-pacing", "--cradle", cradle});
        QVERIFY(scanner.start());
        RawLine line(scanner.devicePath());
        // The file's existence alone stands for the cradle; it is created empty. Ending outside
        // again shows that removal is noticed while the scanner runs.
        for (bool inCradle : {false, true, false}) {
            if (inCradle)
                QFile(cradle).open(QIODevice::WriteOnly);
            else
                QFile::remove(cradle);
            line.send(csp2::buildCommand(Command::Interrogate));
            QCOMPARE(line.answer(Command::Interrogate, 300).empty(), !inCradle);
        }
        // Of three commands sent only the one in the cradle counts; the others are neither
        // recorded nor answered late.
        QCOMPARE(scanner.state().number("commands"), 1);
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Each row pairs the arguments with a piece of text the error message must contain, mostly
        // the rejected value itself.
        QTest::newRow("fault kind") << QStringList{"--fault", "melt:upload"} << "melt:upload";
        QTest::newRow("fault command") << QStringList{"--fault", "crc:dance"} << "dance";
        // Commands are counted from 1, so #0 could never be hit.
        QTest::newRow("fault count") << QStringList{"--fault", "nak:upload#0"} << "nak:upload#0";
        QTest::newRow("device ID") << QStringList{"--device-id", "0102"} << "16 hex digits";
        QTest::newRow("memory file") << QStringList{"--memory", "/nonexistent/memory.txt"} << "/nonexistent/memory.txt";
        QTest::newRow("clock") << QStringList{"--clock", "noon"} << "noon";
        QTest::newRow("baud") << QStringList{"--baud", "0"} << "--baud";
    }
    void refusesBadOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess process;
        process.start(VirtualScanner::programPath(), args);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 2);
        // stopsWhenItsInputClosesOrOnSigterm() waits for start-up output on this same channel;
        // none here means the program gave up before announcing itself.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(message));
    }

    void aBadMemoryLineIsNamed()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("memory.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first line is valid and the second has no readable time, so the expected
        // "memory.txt:2" also shows that lines are counted from 1.
        file.write("2 2026-01-01T00:00:00 123\n2 yesterday 456\n");
        file.close();
        QProcess process;
        process.start(VirtualScanner::programPath(), {"--memory", file.fileName()});
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains("memory.txt:2"));
    }

    void helpDocumentsEveryOption()
    {
        QProcess process;
        process.start(VirtualScanner::programPath(), {"--help"});
        QVERIFY(process.waitForFinished(5000));
        const QByteArray help = process.readAllStandardOutput();
        // Kept by hand: a new option or fault kind is checked only once its word is added here. A
        // missing word is printed as the failure message.
        for (const char* word : {"--memory", "--generate", "--seed", "--digits", "--clock", "--device-id",
                                 "--software-version", "--state", "--baud", "--no-pacing", "--cradle", "--fault",
                                 "upload#N", "truncate", "garbage", "slow", "silence", "SIGTERM"})
            QVERIFY2(help.contains(word), word);
    }
};

// No widgets are used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestCs1504Sim)
#include "TestCs1504Sim.moc"
