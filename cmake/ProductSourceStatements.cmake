# What the product's source checks share: a source read as one list element per statement, and
# the line a hit within a statement stands on.
#
# product_source_statements(<out> <file>): the file's statements, with the characters that CMake's
# lists read as brackets or escapes taken out first (a backslash becomes a backtick); texts and
# comments are no code.
function(product_source_statements out file)
  file(READ ${file} text)
  string(REGEX REPLACE "[][]" "_" text "${text}")
  string(REPLACE "\\" "`" text "${text}")
  string(REGEX REPLACE "`[^\n]" "__" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# product_source_line(<out> <statement> <first line of the statement> <hit>): the line of the hit.
function(product_source_line out statement line hit)
  string(FIND "${statement}" "${hit}" offset)
  string(SUBSTRING "${statement}" 0 ${offset} lead)
  string(REGEX REPLACE "[^\n]" "" breaks "${lead}")
  string(LENGTH "${breaks}" nBreaks)
  math(EXPR at "${line} + ${nBreaks}")
  set(${out} ${at} PARENT_SCOPE)
endfunction()

# product_source_next_line(<line variable> <statement>): moves the line past the statement.
function(product_source_next_line line_var statement)
  string(REGEX REPLACE "[^\n]" "" breaks "${statement}")
  string(LENGTH "${breaks}" nBreaks)
  math(EXPR next "${${line_var}} + ${nBreaks}")
  set(${line_var} ${next} PARENT_SCOPE)
endfunction()
