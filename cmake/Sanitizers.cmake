# AddressSanitizer and UndefinedBehaviorSanitizer, for the host's unit tests and the libFuzzer
# harnesses (PLUMORA_SANITIZE).
#
# With clang, the test command's choice, one build folder makes both: everything is compiled
# with libFuzzer's coverage and against libc++ (this clang cannot compile the <expected> of g++'s
# standard library), and GoogleTest is built from its sources with it, as Debian's copy is built
# for libstdc++. Line tables name the folders relative to the repository, so a compiler cache
# serves one clone's objects to a clone at another path.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-stdlib=libc++> -fsanitize=fuzzer-no-link
                      -fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
  add_link_options(-stdlib=libc++)
  set(GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
  if(PLUMORA_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Built once a run for tests that run once: unoptimised it compiles in 40 % of the time.
    foreach(framework gtest gtest_main gmock gmock_main)
      target_compile_options(${framework} PRIVATE -O0)
    endforeach()
  endif()
endif()
