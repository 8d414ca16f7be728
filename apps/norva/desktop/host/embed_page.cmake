cmake_policy(SET CMP0057 NEW)
# Writes OUT_CPP: every file below PAGE_DIR embedded with .incbin, and the table that finds each by
# its path from the page's root ("/index.html", "/assets/..."). The file is rewritten only when a
# name or a content digest changed, so an unchanged page does not rebuild the program.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "no index.html in ${PAGE_DIR}")
endif()
set(asm "")
set(externs "")
set(table "")
set(index 0)
foreach(name IN LISTS files)
  if(name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "page file name not embeddable: ${name}")
  endif()
  file(SHA256 ${PAGE_DIR}/${name} digest)
  string(APPEND asm "    \".balign 16\\n\"\n    \"norva_page_${index}:\\n\"\n"
    "    \".incbin \\\"${PAGE_DIR}/${name}\\\"\\n\"\n    \"norva_page_${index}_end:\\n\"\n")
  string(APPEND externs "extern const unsigned char norva_page_${index}[];\n"
    "extern const unsigned char norva_page_${index}_end[];\n")
  string(APPEND table "    {\"/${name}\", norva_page_${index}, norva_page_${index}_end},  // ${digest}\n")
  math(EXPR index "${index} + 1")
endforeach()
string(CONCAT content "// Generated from ${PAGE_DIR}; do not edit.\n#include \"page_files.hpp\"\n\n"
  "__asm__(\n    \".section .rodata\\n\"\n${asm}    \".previous\\n\");\n\n"
  "extern \"C\" {\n${externs}}\n\nnamespace norva::desktop {\n\n"
  "namespace {\nconst PageFile kFiles[] = {\n${table}};\n}  // namespace\n\n"
  "std::span<const PageFile> page_files() { return kFiles; }\n\n}  // namespace norva::desktop\n")
file(WRITE ${OUT_CPP}.new "${content}")
file(COPY_FILE ${OUT_CPP}.new ${OUT_CPP} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT_CPP}.new)
