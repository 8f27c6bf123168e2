// CRC, framing, the answer parser, records, packets and the time-stamp bit layout, on fixed vectors.
#include "ParserProperties.h"
#include "csp2/Packet.h"
#include "csp2/Protocol.h"
#include "csp2/Records.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace csp2;
using wire::Command;
using Bytes = std::vector<uint8_t>;
// QTest carries the values of a data row as QVariant, which needs these types declared as
// metatypes. The macro has to stand at global scope, ahead of the addColumn and QFETCH calls that
// use the types.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(csp2::ParseStatus)
Q_DECLARE_METATYPE(csp2::ParseFault)

namespace
{

// Vectors can be split into one literal per field, as the compiler joins them. fromHex skips
// characters that are not hex digits, so a mistyped digit shortens the vector without any error.
Bytes hex(const char* text)
{
    const QByteArray bytes = QByteArray::fromHex(text);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// These 16 bytes follow ACK and STX in an upload answer, so its first record starts at offset 18.
// Several expected lengths below build on that number.
const Bytes kIdentity = hex("000A1B2C3D4E5F60"
                            "53494D30312E3030"); // ID, then "SIM01.00"

} // namespace

// The slots go from the lowest layer up: checksum, frames, the parser that judges a partly
// received answer, then the records, packets and clock values inside. Most of them pair a fixed
// vector with its expected result, and several encode the decoded value again to show that nothing
// was lost. The parser's rows and the stored fuzzer inputs also go through the shared
// checkParserProperties.
class TestCsp2Protocol : public QObject
{
    Q_OBJECT

  private slots:
    void crcVectors_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("crc");
        QTest::newRow("interrogate command") << hex("010200") << 0x6021;
        // The checksum covers the frame from its first byte through the zero terminator, but not
        // the two CRC bytes themselves.
        QTest::newRow("empty ACK") << hex("060200") << 0xA190;
        QTest::newRow("nothing") << Bytes{} << 0xFFFF;
    }
    void crcVectors()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, crc);
        QCOMPARE(int(crc16(bytes)), crc);
    }

    void framesAreBuiltHighCrcByteFirst()
    {
        // The CRC 0x6021 goes out as 60 then 21, after the command, STX and the terminator.
        QCOMPARE(buildCommand(Command::Interrogate), hex("0102006021"));
        QCOMPARE(buildFrame(wire::kAck), hex("060200A190"));
        const Bytes setTime = buildCommand(Command::SetTime, hex("0305091913"
                                                                 "07"));
        // Command, STX, six payload bytes and the terminator make 9 bytes, and the CRC brings the
        // frame to 11. No length is sent, so the receiver has to know the payload size from the
        // command.
        QCOMPARE(Bytes(setTime.begin(), setTime.begin() + 9), hex("0902030509191307"
                                                                  "00"));
        QCOMPARE(setTime.size(), std::size_t(11));
        // The CRC of this frame is not spelled out here; parsing it back checks it instead.
        QCOMPARE(parseCommand(setTime).status, ParseStatus::Complete);
    }

    void answerParser_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<Command>("command");
        QTest::addColumn<ParseStatus>("status");
        QTest::addColumn<ParseFault>("fault");
        QTest::addColumn<int>("needed"); // NeedMore: bytes required; Complete: frame length

        // LEN counts what follows it: 1 byte of code, 13 of data and 4 of time stamp make 18, or
        // 0x12. With LEN itself the record takes 19 bytes.
        const Bytes record = hex("1202"
                                 "34303036333831333333393331"
                                 "12345678"); // LEN 0x12, EAN-13, 13 digits
        // LEN 5 is the smallest that works: code and time stamp with no data between them.
        const Bytes emptyRecord = hex("0500"
                                      "00000000");
        // The upload carries no record count. A zero where the next LEN would stand ends the list,
        // and that zero is the frame's terminator.
        const Bytes upload = buildFrame(wire::kAck, concat({kIdentity, record, emptyRecord}));
        const Bytes interrogate = buildFrame(wire::kAck, concat({hex("0100"), kIdentity}));
        // The first payload byte is zero, the seconds. A parser that searched for the first zero
        // would end the frame here, so the terminator has to be found by position.
        const Bytes time = buildFrame(wire::kAck, hex("000509190C07"));

        QTest::newRow("nothing yet") << Bytes{} << Command::GetTime << ParseStatus::NeedMore << ParseFault::None << 1;
        QTest::newRow("empty ACK") << hex("060200A190") << Command::ClearBarcodes << ParseStatus::Complete
                                   << ParseFault::None << 5;
        QTest::newRow("NAK to anything") << buildFrame(wire::kNak) << Command::UploadBarcodes << ParseStatus::Complete
                                         << ParseFault::None << 5;
        QTest::newRow("interrogate") << interrogate << Command::Interrogate << ParseStatus::Complete << ParseFault::None
                                     << 23;
        // Needed is a lower bound that may grow as bytes arrive. Here 2 + 18 payload bytes + the
        // terminator make 21, while the whole frame in the row above takes 23 with its CRC.
        QTest::newRow("interrogate, half") << Bytes(interrogate.begin(), interrogate.begin() + 10)
                                           << Command::Interrogate << ParseStatus::NeedMore << ParseFault::None << 21;
        QTest::newRow("time with zero seconds")
            << time << Command::GetTime << ParseStatus::Complete << ParseFault::None << 11;
        QTest::newRow("upload of two") << upload << Command::UploadBarcodes << ParseStatus::Complete << ParseFault::None
                                       << int(upload.size());
        QTest::newRow("upload of none") << buildFrame(wire::kAck, kIdentity) << Command::UploadBarcodes
                                        << ParseStatus::Complete << ParseFault::None << 21;
        // With the identity incomplete, no LEN can be read yet, so the parser asks only for 2 + 16
        // = 18 bytes.
        QTest::newRow("upload, identity cut") << Bytes(upload.begin(), upload.begin() + 12) << Command::UploadBarcodes
                                              << ParseStatus::NeedMore << ParseFault::None << 18;
        // 20 bytes reach the LEN and code of the first record. The parser asks for that record and
        // the one byte after it, the next LEN or the terminator: 18 + 19 + 1 = 38.
        QTest::newRow("upload, inside a record")
            << Bytes(upload.begin(), upload.begin() + 20) << Command::UploadBarcodes << ParseStatus::NeedMore
            << ParseFault::None << 38;
        // LEN 0xFF announces 255 bytes after itself, but only four are there. The parser must ask
        // for the rest and not read past the end of what it has.
        QTest::newRow("upload, a record lies about its length")
            << concat({hex("0602"), kIdentity, hex("FF02313233")}) << Command::UploadBarcodes << ParseStatus::NeedMore
            << ParseFault::None << 18 + 256 + 1;
        // LEN 4 cannot hold the code and the four stamp bytes. More input would not mend it, so
        // the answer is malformed at once.
        QTest::newRow("upload, record too short")
            << concat({hex("0602"), kIdentity, hex("0402"), hex("00000000")}) << Command::UploadBarcodes
            << ParseStatus::Malformed << ParseFault::BadRecord << 0;
        QTest::newRow("status neither ACK nor NAK")
            << hex("A5") << Command::Interrogate << ParseStatus::Malformed << ParseFault::BadStatus << 0;
        QTest::newRow("no STX") << hex("0603") << Command::Interrogate << ParseStatus::Malformed << ParseFault::BadStx
                                << 0;
        // This command's ACK has no payload, so the third byte must already be the zero
        // terminator, and 01 is not.
        QTest::newRow("no terminator") << hex("06020102") << Command::ClearBarcodes << ParseStatus::Malformed
                                       << ParseFault::BadTerminator << 0;
        // Valid records without a terminator fill the buffer up to kMaxAnswerSize. Each one on its
        // own is fine, so only the cap on the total keeps the parser from asking for more without
        // end.
        Bytes endless = concat({hex("0602"), kIdentity});
        while (endless.size() < wire::kMaxAnswerSize)
            endless.insert(endless.end(), record.begin(), record.end());
        QTest::newRow("upload longer than any memory")
            << endless << Command::UploadBarcodes << ParseStatus::Malformed << ParseFault::TooLarge << 0;
        Bytes badCrc = time;
        // The last byte belongs to the CRC, so the frame's shape stays intact and no other fault
        // can come first.
        badCrc.back() ^= 1;
        QTest::newRow("CRC off by a bit")
            << badCrc << Command::GetTime << ParseStatus::Malformed << ParseFault::CrcMismatch << 0;
        Bytes trailing = time;
        trailing.push_back(0x99);
        // Needed stays at 11 although 12 bytes are given, which tells the caller where the frame
        // ends and the surplus begins.
        QTest::newRow("bytes after the frame")
            << trailing << Command::GetTime << ParseStatus::Complete << ParseFault::None << 11;
    }
    void answerParser()
    {
        QFETCH(Bytes, bytes);
        QFETCH(Command, command);
        QFETCH(ParseStatus, status);
        QFETCH(ParseFault, fault);
        QFETCH(int, needed);
        const ParsedFrame frame = parseAnswer(bytes, command);
        QCOMPARE(frame.status, status);
        QCOMPARE(frame.fault, fault);
        // The zeros in the malformed rows are placeholders: needed has no meaning there and is not
        // compared.
        if (status != ParseStatus::Malformed)
            QCOMPARE(int(frame.needed), needed);
        // The result is text, and an empty one means that no property was broken. Each row's bytes
        // take part, whatever command and status the row is about.
        QCOMPARE(QString::fromLatin1(checkParserProperties(bytes)), QString());
    }

    void everyPrefixOfAnAnswerNeedsMore()
    {
        const Bytes record = hex("0602"
                                 "41"
                                 "00000000");
        const Bytes upload = buildFrame(wire::kAck, concat({kIdentity, record, record}));
        // The loop stops one byte short of the full frame, so it also covers prefixes that lack
        // only the terminator or part of the CRC. The stamps of the records are zero, which must
        // not be taken for the end of the list.
        for (std::size_t n = 0; n < upload.size(); ++n) {
            const ParsedFrame frame = parseAnswer(std::span(upload).first(n), Command::UploadBarcodes);
            // Needed must exceed the bytes already there. A caller that reads until it has that
            // many would otherwise make no progress.
            QVERIFY2(frame.status == ParseStatus::NeedMore && frame.needed > n, qPrintable(QString::number(n)));
        }
    }

    void uploadRecordsAreKeptAsOnTheWire()
    {
        const Bytes a = hex("1202"
                            "34303036333831333333393331"
                            "12345678");
        const Bytes b = hex("0541"
                            "00000000");
        // decodeUpload takes the bare payload, without ACK, STX, terminator and CRC.
        const auto upload = decodeUpload(concat({kIdentity, a, b}));
        QVERIFY(upload);
        QCOMPARE(upload->records.size(), std::size_t(2));
        // A record keeps its LEN and code bytes, not just the barcode data, and the code 0x41 in
        // the second one passes through unchanged.
        QCOMPARE(upload->records[0], a);
        QCOMPARE(upload->records[1], b);
        QCOMPARE(Bytes(upload->deviceId.begin(), upload->deviceId.end()), hex("000A1B2C3D4E5F60"));
        // LEN 9 is followed by three bytes only. One bad record voids the whole upload; no partial
        // list comes back.
        QVERIFY(!decodeUpload(concat({kIdentity, hex("0902"
                                                     "3132")}))); // runs past the payload
        // Two bytes are too few for the 16-byte identity.
        QVERIFY(!decodeUpload(hex("0102")));
        QCOMPARE(encodeUpload(upload->deviceId, upload->softwareVersion, upload->records), concat({kIdentity, a, b}));

        const uint8_t stamp[4] = {0x12, 0x34, 0x56, 0x78};
        const Bytes data(250, '7');
        // 250 data bytes with code and stamp give LEN 255, the most one byte can hold, and LEN
        // itself makes 256. One data byte more would need LEN 256, so makeRecord returns nothing.
        QCOMPARE(makeRecord(2, data, stamp)->size(), std::size_t(256));
        QVERIFY(!makeRecord(2, Bytes(251, '7'), stamp));
    }

    // A buffer bigger than the packet, so that a slice reaching past the length would show.
    void packetFields_data()
    {
        QTest::addColumn<Bytes>("buffer");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("symbology");
        QTest::addColumn<Bytes>("barcode");
        QTest::addColumn<Bytes>("stamp");
        // The packet ends after 1 + 1 + 13 + 4 = 19 bytes; the two EE bytes behind it are the
        // filler that must not show up in a field.
        const Bytes ean = hex("1202"
                              "34303036333831333333393331"
                              "0C54E707"
                              "EEEE");
        QTest::newRow("EAN-13") << ean << 19 << true << 2 << hex("34303036333831333333393331") << hex("0C54E707");
        QTest::newRow("no data") << hex("0504"
                                        "00000000"
                                        "EE")
                                 << 6 << true << 4 << Bytes{} << hex("00000000");
        QTest::newRow("code above 15 as sent") << hex("0641"
                                                      "41"
                                                      "00120000")
                                               << 7 << true << 0x41 << hex("41") << hex("00120000");
        QTest::newRow("zero bytes in the data") << hex("0702"
                                                       "0000"
                                                       "01020304")
                                                << 8 << true << 2 << hex("0000") << hex("01020304");
        // The packet fills the buffer to its last byte: LEN 99 and itself make 100, and 100 less
        // LEN, code and stamp leaves 94 bytes of data.
        Bytes full(100, '9');
        full[0] = 99;
        full[1] = 3;
        QTest::newRow("the whole buffer") << full << 100 << true << 3 << Bytes(94, '9') << Bytes(4, '9');
        // A packet has at least 6 bytes, LEN, code and stamp, so this LEN of 4 is refused even
        // though it agrees with the length given.
        QTest::newRow("five bytes") << hex("0402000000") << 5 << false << 0 << Bytes{} << Bytes{};
        QTest::newRow("nothing") << Bytes(10, 0) << 0 << false << 0 << Bytes{} << Bytes{};
        QTest::newRow("negative: a failed call") << Bytes(10, 0) << -9 << false << 0 << Bytes{} << Bytes{};
        // The buffer holds 21 bytes, so a length of 22 is one too many.
        QTest::newRow("longer than the buffer") << ean << 22 << false << 0 << Bytes{} << Bytes{};
    }
    void packetFields()
    {
        QFETCH(Bytes, buffer);
        QFETCH(int, length);
        QFETCH(bool, usable);
        const auto fields = slicePacket(std::span(reinterpret_cast<const char*>(buffer.data()), buffer.size()), length);
        QCOMPARE(fields.has_value(), usable);
        // There are no fields to look into for an unusable packet, so the row must end here.
        if (!usable)
            return;
        QFETCH(int, symbology);
        QFETCH(Bytes, barcode);
        QFETCH(Bytes, stamp);
        QCOMPARE(int(fields->symbology), symbology);
        QCOMPARE(Bytes(fields->barcode.begin(), fields->barcode.end()), barcode);
        QCOMPARE(Bytes(fields->timeStamp.begin(), fields->timeStamp.end()), stamp);
    }

    void timeStampBitLayout_data()
    {
        QTest::addColumn<Bytes>("stamp");
        QTest::addColumn<QString>("text");
        // seconds(6) minutes(6) hours(5) day(5) month(4) year-2000(6), from the top bit down
        QTest::newRow("all zero") << hex("00000000") << "2000-00-00 00:00:00";
        // This row and the five after it set the lowest bit of one field each, so a shift that is
        // off by one lands in the wrong place or value. Seconds start at bit 26, hence 04000000.
        QTest::newRow("seconds 1") << hex("04000000") << "2000-00-00 00:00:01";
        QTest::newRow("minutes 1") << hex("00100000") << "2000-00-00 00:01:00";
        QTest::newRow("hours 1") << hex("00008000") << "2000-00-00 01:00:00";
        QTest::newRow("day 1") << hex("00000400") << "2000-00-01 00:00:00";
        QTest::newRow("month 1") << hex("00000040") << "2000-01-00 00:00:00";
        QTest::newRow("year 1") << hex("00000001") << "2001-00-00 00:00:00";
        // Decoding does not check ranges: month 15 and minute 63 come out as they are. That keeps
        // every bit pattern distinct, so it can be encoded again without loss.
        QTest::newRow("every bit") << hex("FFFFFFFF") << "2063-15-31 31:63:63";
        // 2007-12-25 09:05:03: 3<<26 | 5<<20 | 9<<15 | 25<<10 | 12<<6 | 7
        QTest::newRow("a real time") << hex("0C54E707") << "2007-12-25 09:05:03";
    }
    void timeStampBitLayout()
    {
        QFETCH(Bytes, stamp);
        QFETCH(QString, text);
        const auto fields = decodeTimeStamp(std::span<const uint8_t, 4>(stamp.data(), 4));
        QCOMPARE(QString::fromStdString(formatTimeStamp(fields)), text);
        // Encoding has to give back the same four bytes, for the impossible dates as well.
        const StampBytes again = encodeTimeStamp(fields);
        QCOMPARE(Bytes(again.begin(), again.end()), stamp);
    }

    void clockBytes()
    {
        const DateTimeFields christmas{2007, 12, 25, 9, 5, 3};
        const ClockBytes bytes = toClockBytes(christmas);
        // The clock runs from the seconds up to the year, the reverse of the fields above, with
        // one byte each: 25 is 0x19, 12 is 0x0C, and the year is sent as 2007 - 2000 = 7.
        QCOMPARE(Bytes(bytes.begin(), bytes.end()), hex("030509190C07"));
        QCOMPARE(fromClockBytes(bytes), christmas);
        QVERIFY(validClock(bytes));
        // Each pair puts one byte just outside its range in an otherwise valid clock, so a refusal
        // can only come from that byte. Day and month are tried at both ends because they start at
        // 1, not 0.
        for (auto [index, value] : {std::pair{0, 60}, {1, 60}, {2, 24}, {3, 0}, {3, 32}, {4, 0}, {4, 13}, {5, 100}}) {
            ClockBytes bad = bytes;
            bad[std::size_t(index)] = uint8_t(value);
            QVERIFY2(!validClock(bad), qPrintable(QStringLiteral("byte %1 = %2").arg(index).arg(value)));
        }
    }

    void symbologyNames()
    {
        QSet<QString> names;
        // The length is passed along because a string_view need not end in a zero byte. Sixteen
        // entries in the set then show that no two codes from 0 to 15 share a name.
        for (int code = 0; code <= 15; ++code)
            names.insert(QString::fromLatin1(symbologyName(code).data(), symbologyName(code).size()));
        QCOMPARE(names.size(), 16);
        QCOMPARE(symbologyName(2), std::string_view("EAN-13"));
        // Codes outside the table, above or below, take the name of code 15 and do not index past
        // its ends.
        QCOMPARE(symbologyName(16), symbologyName(15));
        QCOMPARE(symbologyName(-1), symbologyName(15));
    }

    // Every input the fuzzer once found troublesome, kept so the fault stays fixed.
    void parserRegressions()
    {
        // SCANLET_SOURCE_DIR has to point at the source tree when the test runs, as the input
        // files are read from there.
        const QDir dir(qEnvironmentVariable("SCANLET_SOURCE_DIR") + QStringLiteral("/tests/csp2/parser-regressions"));
        const QDir corpus(qEnvironmentVariable("SCANLET_SOURCE_DIR") + QStringLiteral("/fuzz/corpus"));
        QStringList files;
        for (const QDir& d : {dir, corpus})
            for (const QString& name : d.entryList(QDir::Files))
                files << d.filePath(name);
        // A missing directory simply lists no files. Without this check a wrong variable would let
        // the loop below pass without testing anything.
        QVERIFY(!files.isEmpty());
        for (const QString& path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
            // The inputs are binary and may contain zero bytes, so the span takes its size from
            // the file data. It only points into data, which must live until the check is done.
            QCOMPARE(QString::fromLatin1(checkParserProperties(std::span(bytes, std::size_t(data.size())))), QString());
        }
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCsp2Protocol)
#include "TestCsp2Protocol.moc"
