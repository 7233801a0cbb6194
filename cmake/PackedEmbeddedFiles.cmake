# pack_embedded_file(INPUT OUTPUT [DEPENDS...]): OUTPUT is INPUT as the program's embedded-file
# reader unpacks it (foundation/files/EmbeddedFiles.cpp): the magic "YORZ", then INPUT as one gzip
# member without name or time, so that a build repeats byte for byte.
function(pack_embedded_file input output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "mkdir -p \"$(dirname \"$1\")\" && printf YORZ > \"$1.tmp\" && gzip -9 -n -c \"$0\" >> \"$1.tmp\" && mv \"$1.tmp\" \"$1\""
            ${input} ${output}
    DEPENDS ${input} ${ARGN}
    VERBATIM)
endfunction()
