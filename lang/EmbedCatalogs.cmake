# Writes OUT: each compiled catalog CODE.mo of DIR (CODES, comma-separated) as bytes in the
# program, found by its code.
string(REPLACE "," ";" CODES "${CODES}")
set(body "")
set(table "")
foreach(code IN LISTS CODES)
  file(READ "${DIR}/${code}.mo" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(MAKE_C_IDENTIFIER "${code}" name)
  string(APPEND body "constexpr char k_${name}[] = {${bytes}};\n")
  string(APPEND table "    {\"${code}\", std::string_view(k_${name}, ${size})},\n")
endforeach()
file(WRITE "${OUT}.new" "// Made by lang/EmbedCatalogs.cmake from po/*.po; not to be edited.
#include \"lang/Language.h\"

#include <array>
#include <utility>

namespace lang {
namespace {
${body}
constexpr std::pair<std::string_view, std::string_view> kCatalogs[] = {
${table}    {\"\", std::string_view()},
};
}  // namespace

std::optional<std::string_view> EmbeddedCatalog(std::string_view code) {
    for (const auto& [name, bytes] : kCatalogs)
        if (name == code) return bytes;
    return std::nullopt;
}

}  // namespace lang
")
file(RENAME "${OUT}.new" "${OUT}")
