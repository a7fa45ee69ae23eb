# Third-party libraries, all from Debian packages (see scripts/packages.d).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(GTest REQUIRED)

# Standalone Asio is header-only; one interface target carries its settings.
add_library(orvane_asio INTERFACE)
target_compile_definitions(orvane_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  # Asio decides whether to allocate with aligned_alloc() from a libstdc++ macro that is only
  # defined once some standard header has been included: a file whose first include is Asio's
  # compiled its allocator with operator new, another with aligned_alloc(), and the linker kept one
  # copy of each inline function, so memory could be released by the other allocator's partner (the
  # address sanitizer reports "alloc-dealloc-mismatch"). Stated once here, every file agrees.
  ASIO_HAS_STD_ALIGNED_ALLOC=1
  # Asio 1.22 looks for clang's coroutines only in libc++'s <experimental/coroutine>; with
  # libstdc++ clang has the standard <coroutine>, which Asio already picks for GCC.
  $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
target_link_libraries(orvane_asio INTERFACE Threads::Threads)
add_library(orvane::asio ALIAS orvane_asio)
