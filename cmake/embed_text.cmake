# Writes a text file as the bytes of a C++ character array initialiser
#   'a', 0x62, ...
# (no terminating zero), so that a script or page travels inside the library exactly as
# written, whatever quotes or delimiters it holds.
# Run with cmake -P:  -D INPUT=<file> -D OUTPUT=<file>
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT} at build time; do not edit.\n${bytes}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
