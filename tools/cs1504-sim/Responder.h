// The scanner's side of each command: applies it to the state and builds the answer frame.
#pragma once

#include "ScannerState.h"

#include <cstdint>
#include <span>
#include <vector>

// frame is one complete, CRC-checked command; a refused command gets a NAK frame.
std::vector<uint8_t> respond(ScannerState& state, std::span<const uint8_t> frame);
std::vector<uint8_t> nakFrame();
