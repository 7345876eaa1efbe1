# The game as a web page, built with emscripten: the client's libraries and the page, with
# no server, no tests and no embedded server. The libraries the page links (SDL2, SDL2_ttf,
# SDL2_mixer, FreeType, HarfBuzz, OpenSSL) come from SICBO_WEB_PREFIX, where scripts/build-web.sh
# builds them from Debian's sources.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "SICBO_WEB builds with emscripten: emcmake cmake ... -DSICBO_WEB=ON")
endif()
set(SICBO_WEB_PREFIX "" CACHE PATH "Where the page's libraries are installed")
if(NOT EXISTS "${SICBO_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "no SDL2 in SICBO_WEB_PREFIX (${SICBO_WEB_PREFIX}): scripts/build-web.sh builds it")
endif()

set(SICBO_WEB_LINK_OPTIONS
  -fexceptions
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sFETCH=1
  -sEXIT_RUNTIME=0
  -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS"
  # SDL's audio resumes its context on the first tap through these; its port would add them.
  # From a file, as the shell would read the names' '$'.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_BINARY_DIR}/web-library-functions.json")
file(WRITE "${PROJECT_BINARY_DIR}/web-library-functions.json" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# Headers from the web prefix; RapidJSON is header-only, so Debian's copy serves as it is.
set(SICBO_WEB_INCLUDE "${PROJECT_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${SICBO_WEB_INCLUDE}")
file(CREATE_LINK /usr/include/rapidjson "${SICBO_WEB_INCLUDE}/rapidjson" SYMBOLIC)
file(WRITE "${PROJECT_BINARY_DIR}/web-find/RapidJSONConfig.cmake" "set(RapidJSON_FOUND TRUE)\n")
set(RapidJSON_DIR "${PROJECT_BINARY_DIR}/web-find" CACHE PATH "" FORCE)
set(OPENSSL_ROOT_DIR "${SICBO_WEB_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# Its clang 14 runs C++20 coroutines on <experimental/coroutine> (platform/web/compat), and
# warns at each that LLVM 15 drops them: this build is tied to Debian's emscripten 3.1.6.
target_compile_options(sicbo_options INTERFACE -fexceptions -Wno-deprecated-experimental-coroutine)
target_include_directories(sicbo_options SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/platform/web/compat" "${SICBO_WEB_INCLUDE}" "${SICBO_WEB_PREFIX}/include")
target_link_options(sicbo_options INTERFACE -fexceptions -lwebsocket.js)

# What the desktop takes from pkg-config, from the web prefix.
add_library(sicbo_web_sdl2 INTERFACE)
target_include_directories(sicbo_web_sdl2 SYSTEM INTERFACE "${SICBO_WEB_PREFIX}/include/SDL2")
target_link_libraries(sicbo_web_sdl2 INTERFACE
  "${SICBO_WEB_PREFIX}/lib/libSDL2_ttf.a"
  "${SICBO_WEB_PREFIX}/lib/libSDL2_mixer.a"
  "${SICBO_WEB_PREFIX}/lib/libharfbuzz.a"
  "${SICBO_WEB_PREFIX}/lib/libfreetype.a"
  "${SICBO_WEB_PREFIX}/lib/libSDL2.a")
add_library(PkgConfig::SDL2 ALIAS sicbo_web_sdl2)
