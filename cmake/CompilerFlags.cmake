# Warnings are errors in CI only, so a newer compiler's new warning never blocks a user's build.
add_compile_options(-Wall -Wextra -Wpedantic)
if(DEFINED ENV{CI})
  add_compile_options(-Werror)
endif()

if(SCANLET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz targets' libraries carry the fuzzer's coverage instrumentation and the sanitizers too.
if(SCANLET_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
