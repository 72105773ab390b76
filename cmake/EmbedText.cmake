# cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=IDENTIFIER -P EmbedText.cmake
# Writes SOURCE, a C++ file defining the zero-ended char array IDENTIFIER
# as the bytes of FILE, so that a program carries a text file.
file(READ "${INPUT}" hex HEX)
# Every byte as an escape; after each line end of the text a new literal
# starts, which keeps the generated file readable by editors.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
string(REPLACE "\\x0a" "\\x0a\"\n\"" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Made from ${name} at build time.\nextern const char ${NAME}[];\nconst char ${NAME}[] =\n\"${bytes}\";\n")
