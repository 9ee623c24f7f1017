# Writes OUT: every shader source below DIR as a string of the table in
# core/shader_sources.h, so the sources stay plain files while the program
# carries them inside.
file(GLOB files RELATIVE ${DIR} ${DIR}/*.vert ${DIR}/*.frag)
list(SORT files)
set(text "// Generated from core/shaders by embed.cmake; edit the sources there.\n")
string(APPEND text "#include \"core/shader_sources.h\"\n\nconst shader_source_file shader_source_files[] = {\n")
foreach(f ${files})
  file(READ ${DIR}/${f} body)
  string(APPEND text "    {\"${f}\", R\"qvglsl(${body})qvglsl\"},\n")
endforeach()
string(APPEND text "    {nullptr, nullptr},\n};\n")
file(WRITE ${OUT} "${text}")
