# The build's switches: what is built (tests, benchmarks), how strictly
# warnings count, the AVX2 warp, and the sanitizer builds.
option(TAVRIN_BUILD_TESTS "Build the tests (needs GoogleTest) and the benchmark programs" ON)
option(TAVRIN_WERROR "Treat compiler warnings as errors" ON)
option(TAVRIN_SIMD "Build the AVX2 warp on x86 (cv::warpAffine is used where it is not built)" ON)
option(TAVRIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVRIN_TSAN "Build with ThreadSanitizer (scripts/tsan-test)" OFF)

add_compile_options(-Wall -Wextra -Wpedantic)
if(TAVRIN_WERROR)
  add_compile_options(-Werror)
endif()

if(TAVRIN_SANITIZE AND TAVRIN_TSAN)
  message(FATAL_ERROR "TAVRIN_SANITIZE and TAVRIN_TSAN cannot be combined: "
                      "AddressSanitizer and ThreadSanitizer exclude each other. Use two build trees.")
endif()
if(TAVRIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAVRIN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
