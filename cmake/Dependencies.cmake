# Third-party libraries, all from Debian packages (see scripts/packages.d).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(GTest REQUIRED)

# Standalone Asio is header-only; one interface target carries its settings.
add_library(orvane_asio INTERFACE)
target_compile_definitions(orvane_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  # Asio 1.22 looks for clang's coroutines only in libc++'s <experimental/coroutine>; with
  # libstdc++ clang has the standard <coroutine>, which Asio already picks for GCC.
  $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
target_link_libraries(orvane_asio INTERFACE Threads::Threads)
add_library(orvane::asio ALIAS orvane_asio)
