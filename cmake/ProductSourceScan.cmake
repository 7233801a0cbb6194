# What the product's source checks (CheckProduct*.cmake) share: the layers' sources, each read as
# one list element per statement, and the line a hit in a statement stands on.

# product_sources(OUT EXEMPT...): the layers' .cpp, .c and .h files relative to SOURCE_DIR, sorted,
# without the exempt ones.
function(product_sources out)
  set(layers framework foundation device setupfile install uninstall app helpers program firmware)
  set(sources "")
  foreach(layer IN LISTS layers)
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.c
         ${SOURCE_DIR}/${layer}/*.h)
    list(APPEND sources ${found})
  endforeach()
  list(SORT sources)
  if(ARGN)
    list(REMOVE_ITEM sources ${ARGN})
  endif()
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

# read_statements(SOURCE OUT [BLANK_TEXTS]): the file as one list element per statement. The
# characters that CMake's lists read as brackets or escapes are taken out first (a backslash becomes
# a backtick); comments are no code, and with BLANK_TEXTS neither are texts (blanked first, so that
# a "//" in a text cuts nothing off).
function(read_statements source out)
  file(READ ${SOURCE_DIR}/${source} text)
  string(REGEX REPLACE "[][]" "_" text "${text}")
  string(REPLACE "\\" "`" text "${text}")
  string(REGEX REPLACE "`[^\n]" "__" text "${text}")
  if(ARGN STREQUAL "BLANK_TEXTS")
    string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" text "${text}")
  endif()
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# report_offence(SOURCE STATEMENT HIT LINE WHY REMEDY): names the file and line of HIT's first
# occurrence in STATEMENT, which starts on LINE, with why it is refused and what to do instead;
# counts it in "offences".
function(report_offence source statement hit line why remedy)
  string(FIND "${statement}" "${hit}" offset)
  string(SUBSTRING "${statement}" 0 ${offset} lead)
  string(REGEX REPLACE "[^\n]" "" breaks "${lead}")
  string(LENGTH "${breaks}" nBreaks)
  math(EXPR at "${line} + ${nBreaks}")
  message("${SOURCE_DIR}/${source}:${at}: ${why}; ${remedy}")
  math(EXPR count "${offences} + 1")
  set(offences ${count} PARENT_SCOPE)
endfunction()

# next_statement_line(STATEMENT LINE): LINE moved past the statement.
function(next_statement_line statement line_var)
  string(REGEX REPLACE "[^\n]" "" breaks "${statement}")
  string(LENGTH "${breaks}" nBreaks)
  math(EXPR next "${${line_var}} + ${nBreaks}")
  set(${line_var} ${next} PARENT_SCOPE)
endfunction()
