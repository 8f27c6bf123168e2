// One libFuzzer target: FUZZ_PROPERTIES names the header of what it feeds and what must hold,
// FUZZ_CHECK the function there that checks it (see CMakeLists.txt).
#include FUZZ_PROPERTIES

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = FUZZ_CHECK(std::span(data, size)); *failure) {
        std::fprintf(stderr, "property failed: %s\n", failure);
        std::abort();
    }
    return 0;
}
