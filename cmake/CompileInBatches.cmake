# Test code is compiled in batches of a few files, each batch as one file: most of a test file's
# compile goes to reading the shared headers, which a batch reads once. Names private to a file
# (anonymous namespaces, statics) must therefore differ from its neighbours'; a file whose helpers
# share a name with another's is marked SKIP_UNITY_BUILD_INCLUSION and compiles on its own.
function(compile_in_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # In a batch the compiler takes each file for an included header and warns of its classes that
  # use types of its anonymous namespace, which within one test file is as meant.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# The product's layers above the foundation compile in larger batches the same way: their files
# are many and short, and a file's own code is a fraction of its compile. Every function and datum
# still lands in a section of its own, so the linker leaves out what the program does not reach.
# The framework stays one file per compile, and so do the foundation files the helper programs link
# (CMakeLists.txt): a batch would bring its neighbours' static objects (and what those reach) along.
function(compile_product_in_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
endfunction()
