#pragma once

#include "scanner/ScannerLibrary.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One call that reached the double: its ordinal, its integer arguments in order, and the bytes
// it was handed (the time-stamp bytes of 32, the time buffer of 29).
struct ScannerCall {
    int32_t ordinal = 0;
    std::vector<int32_t> args;
    std::vector<unsigned char> input;
};

// A scanner library that records every call and answers from a script. Only one exists at a
// time: the entry points it hands out are plain functions that reach it through a global.
class RecordingScanner
{
  public:
    RecordingScanner();
    ~RecordingScanner();
    RecordingScanner(const RecordingScanner&) = delete;
    RecordingScanner& operator=(const RecordingScanner&) = delete;

    ScannerLibrary::ProcAddress resolver() const;
    ScannerLibrary library() const { return ScannerLibrary::bind(resolver()); }

    // The result of every later call of the ordinal, unless a queued one comes first.
    void setResult(int32_t ordinal, int32_t result) { m_results[ordinal] = result; }
    void queueResult(int32_t ordinal, int32_t result) { m_queued[ordinal].push_back(result); }

    // What the output calls write; each call copies at most its max bytes and by default
    // returns the count written (ordinals 7, 14 and 9).
    std::vector<unsigned char> deviceId;
    std::vector<unsigned char> softwareVersion;
    std::vector<std::vector<unsigned char>> packets; // by barcode index
    std::array<unsigned char, 6> clock{};            // read by 16 unless fillClock is false; set by 29
    bool fillClock = true;
    // Texts of ordinals 32 and 5 (by default derived from the input); with writeTexts false both
    // calls leave their buffers untouched and fail.
    std::function<std::string(const unsigned char* stamp)> timeStampText;
    std::function<std::string(int32_t code)> symbologyName;
    bool writeTexts = true;

    // Runs inside each call before it answers (to look at the window mid-command, or to throw).
    std::function<void(const ScannerCall&)> onCall;

    // What the optional last-error entry point answers.
    std::string lastError;
    // Whether the double offers the optional entry points (a vendor's library has none).
    bool optionalEntryPoints = true;
    // Calls the progress hook the host installed, as the library does while it waits.
    void reportProgress(int32_t bytesReceived) const;
    bool hasProgressHook() const { return m_progress != nullptr; }
    // Set once the host cancels the wait (not recorded among the calls), and what it hears
    // when it asks how many barcodes have arrived.
    bool cancelled = false;
    int32_t barcodesReceived = -1;

    std::vector<ScannerCall> calls;
    std::vector<int32_t> ordinals() const;
    std::vector<ScannerCall> callsOf(int32_t ordinal) const;

    // A packet as the library hands it over: length byte, symbology, data, four stamp bytes.
    static std::vector<unsigned char> packet(unsigned char symbology, const std::string& data,
                                             std::array<unsigned char, 4> stamp = {1, 2, 3, 4});

    // Entry points, public for the resolver only.
    int32_t answer(const ScannerCall& call, int32_t fallback);
    int32_t writeBytes(ScannerCall call, const std::vector<unsigned char>& bytes, char* buffer, int32_t max);
    int32_t writeText(ScannerCall call, const std::string& text, char* buffer, int32_t max);

    void setProgressHook(Csp2ProgressFn hook, void* context);

  private:
    Csp2ProgressFn m_progress = nullptr;
    void* m_progressContext = nullptr;
    std::map<int32_t, int32_t> m_results;
    std::map<int32_t, std::deque<int32_t>> m_queued;
};
