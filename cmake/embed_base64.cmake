# Writes files as Base64 text into C++ initializer lines
#   {"name.png", "iVBORw0KGgo..."},
# so that built-in resources travel inside the library as the text it decodes on use.
# Run with cmake -P:  -D INPUTS=<files, |-separated> -D OUTPUT=<file>
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(lines "// Generated from the resource files at build time; do not edit.\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  execute_process(COMMAND base64 -w0 ${input} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "base64 could not read ${input}")
  endif()
  string(APPEND lines "{\"${name}\", \"${text}\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${lines}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
