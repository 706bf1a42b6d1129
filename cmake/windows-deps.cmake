# The Windows build's packages: zlib and the threads of MinGW-w64, Bullet from the prefix that
# scripts/windows-deps fills (BRIMVALE_WINDOWS_DEPS), GoogleTest built here from Debian's sources.
find_package(Threads REQUIRED)
# The static zlib, not the import library of zlib1.dll: only system DLLs beside the programs.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

if(NOT BRIMVALE_WINDOWS_DEPS OR NOT EXISTS ${BRIMVALE_WINDOWS_DEPS}/include/bullet)
  message(FATAL_ERROR "No Bullet for Windows in '${BRIMVALE_WINDOWS_DEPS}': run scripts/setup --windows")
endif()
add_library(brimvale_bullet INTERFACE)
target_include_directories(brimvale_bullet SYSTEM INTERFACE ${BRIMVALE_WINDOWS_DEPS}/include/bullet)
target_link_libraries(brimvale_bullet INTERFACE ${BRIMVALE_WINDOWS_DEPS}/lib/libBulletDynamics.a
  ${BRIMVALE_WINDOWS_DEPS}/lib/libBulletCollision.a ${BRIMVALE_WINDOWS_DEPS}/lib/libLinearMath.a)
add_library(PkgConfig::BULLET ALIAS brimvale_bullet)

# nlohmann-json is header-only: the host's headers serve, through a folder that holds them alone
# (the host's whole /usr/include on the cross compiler's path would shadow MinGW's own headers).
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "No /usr/include/nlohmann/json.hpp: run scripts/setup")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/nlohmann-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/nlohmann-include/nlohmann SYMBOLIC)
add_library(brimvale_nlohmann_json INTERFACE)
target_include_directories(brimvale_nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/nlohmann-include)
add_library(nlohmann_json::nlohmann_json ALIAS brimvale_nlohmann_json)

# stb_image (the model's textures) likewise: plain C headers, the host's through a folder of their own.
if(NOT EXISTS /usr/include/stb/stb_image.h)
  message(FATAL_ERROR "No /usr/include/stb/stb_image.h: run scripts/setup")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stb-include)
file(CREATE_LINK /usr/include/stb ${CMAKE_BINARY_DIR}/stb-include/stb SYMBOLIC)
add_library(brimvale_stb INTERFACE)
target_include_directories(brimvale_stb SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/stb-include)

if(BRIMVALE_TESTS)
  # Debian's googletest package ships its sources; built with this toolchain (it names its own
  # GTest:: targets).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
