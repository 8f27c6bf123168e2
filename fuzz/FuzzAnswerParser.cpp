// libFuzzer target over the answer and command parsers.
#include "ParserProperties.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = checkParserProperties(std::span(data, size)); *failure) {
        std::fprintf(stderr, "parser property failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
