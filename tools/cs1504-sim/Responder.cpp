/*
 * Answers one command at a time: the first byte of the frame picks a case, which reads or changes
 * the ScannerState and returns an ACK frame around its payload. A case that refuses its parameters
 * breaks out of the switch instead and shares the NAK ending with unknown command codes. Only the
 * clock, the barcodes and the counters are changed here.
 */
#include "Responder.h"

#include "csp2/Protocol.h"
#include "csp2/Records.h"

using csp2::wire::Command;

namespace
{

csp2::DateTimeFields fieldsOf(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

csp2::Record toRecord(const SimBarcode& barcode)
{
    const auto stamp = csp2::encodeTimeStamp(barcode.wrongStamp ? *barcode.wrongStamp : fieldsOf(barcode.stamp));
    const auto* data = reinterpret_cast<const uint8_t*>(barcode.data.data());
    // Loading refuses data that does not fit a record.
    return *csp2::makeRecord(barcode.symbology, std::span(data, barcode.data.size()), stamp);
}

std::vector<uint8_t> ack(std::span<const uint8_t> payload = {})
{
    return csp2::buildFrame(csp2::wire::kAck, payload);
}

} // namespace

std::vector<uint8_t> nakFrame()
{
    return csp2::buildFrame(csp2::wire::kNak);
}

std::vector<uint8_t> respond(ScannerState& state, std::span<const uint8_t> frame)
{
    // Parameters start at the third byte. Their length comes from the command code, so the frame
    // must already be complete, or subspan would run past its end.
    const auto params = frame.subspan(2, csp2::commandParamsSize(frame[0]));
    switch (static_cast<Command>(frame[0])) {
    case Command::Interrogate: {
        std::vector<uint8_t> payload{state.protocol, state.status};
        payload.insert(payload.end(), state.deviceId.begin(), state.deviceId.end());
        payload.insert(payload.end(), state.softwareVersion.begin(), state.softwareVersion.end());
        return ack(payload);
    }
    case Command::ClearBarcodes:
        state.eraseBarcodes();
        ++state.counters.erases;
        return ack();
    case Command::PowerDown:
        // Only counts the request; nothing in the state switches off, so later commands are still
        // answered.
        ++state.counters.powerDowns;
        return ack();
    case Command::UploadBarcodes: {
        std::vector<csp2::Record> records;
        records.reserve(state.barcodes().size());
        for (const SimBarcode& barcode : state.barcodes())
            records.push_back(toRecord(barcode));
        return ack(csp2::encodeUpload(state.deviceId, state.softwareVersion, records));
    }
    case Command::SetTime: {
        csp2::ClockBytes clock;
        std::copy(params.begin(), params.end(), clock.begin());
        if (!csp2::validClock(clock))
            break;
        const auto f = csp2::fromClockBytes(clock);
        const QDateTime time(QDate(f.year, f.month, f.day), QTime(f.hours, f.minutes, f.seconds));
        // Refuses a date the calendar lacks, such as 30 February, before the clock or its counter
        // changes.
        if (!time.isValid())
            break;
        state.setClock(time);
        ++state.counters.clockSets;
        return ack();
    }
    case Command::GetTime: {
        return ack(state.clockBytes());
    }
    }
    ++state.counters.naks;
    return nakFrame();
}
