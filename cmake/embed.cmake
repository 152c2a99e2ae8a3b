# tembro_embed(TARGET name FILES <name>=<path> ...)
# Makes a static library that carries each file's bytes in the executable
# (assembler .incbin, so large fonts cost no compile time) and a lookup
# `tembro::embedded(name)` returning a byte span.
function(tembro_embed)
  cmake_parse_arguments(E "" "TARGET" "FILES" ${ARGN})
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}_blobs.S")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}_index.cpp")
  set(asm_text "    .section .rodata\n")
  set(decls "")
  set(rows "")
  set(deps "")
  set(i 0)
  foreach(entry IN LISTS E_FILES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${entry}" ${from} -1 path)
    list(APPEND deps "${path}")
    string(APPEND asm_text
      "    .global tembro_blob_${i}\n    .balign 16\ntembro_blob_${i}:\n    .incbin \"${path}\"\n"
      "    .global tembro_blob_${i}_end\ntembro_blob_${i}_end:\n    .byte 0\n")
    string(APPEND decls "extern const unsigned char tembro_blob_${i}[];\nextern const unsigned char tembro_blob_${i}_end[];\n")
    string(APPEND rows "    {\"${name}\", tembro_blob_${i}, tembro_blob_${i}_end},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")
  file(GENERATE OUTPUT "${asm}" CONTENT "${asm_text}")
  file(GENERATE OUTPUT "${cpp}" CONTENT
"// Generated: the index of embedded files.
#include <tembro/embedded.h>
#include <array>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
extern \"C\" {
${decls}}
namespace tembro {
namespace {
struct Row { std::string_view name; const unsigned char* begin; const unsigned char* end; };
const Row rows[] = {
${rows}};
}
std::span<const std::byte> embedded(std::string_view name) {
    for (const Row& r : rows)
        if (r.name == name)
            return {reinterpret_cast<const std::byte*>(r.begin), static_cast<std::size_t>(r.end - r.begin)};
    return {};
}
std::string_view embedded_text(std::string_view name) {
    auto b = embedded(name);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}
void release_embedded(std::string_view name) {
    const auto bytes = embedded(name);
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || bytes.empty()) return;
    const auto mask = ~(static_cast<std::uintptr_t>(page) - 1);
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t first = (start + static_cast<std::uintptr_t>(page) - 1) & mask;
    const std::uintptr_t last = (start + bytes.size()) & mask;
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}
std::vector<std::string_view> embedded_names() {
    std::vector<std::string_view> out;
    for (const Row& r : rows) out.push_back(r.name);
    return out;
}
}
")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${deps}")
  add_library(${E_TARGET} STATIC "${asm}" "${cpp}")
  target_include_directories(${E_TARGET} PUBLIC "${PROJECT_SOURCE_DIR}/cmake/include")
endfunction()
