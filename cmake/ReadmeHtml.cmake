# Writes README.html from README.md, with the pictures it shows, into OUT_DIR: the document the about
# page's link opens from the module's folder. Run with cmake -P; needs CMARK, SOURCE_DIR and OUT_DIR.
execute_process(COMMAND ${CMARK} --to html ${SOURCE_DIR}/README.md OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmark could not convert README.md")
endif()
# Written beside and renamed, so that a failed run never leaves half a document.
file(WRITE ${OUT_DIR}/README.html.part
     "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Ulvetta</title>\n</head>\n"
     "<body>\n${body}</body>\n</html>\n")
file(RENAME ${OUT_DIR}/README.html.part ${OUT_DIR}/README.html)
file(GLOB pictures ${SOURCE_DIR}/docs/editor/*.png ${SOURCE_DIR}/docs/*.png)
foreach(p ${pictures})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${p})
  get_filename_component(dir ${rel} DIRECTORY)
  file(COPY ${p} DESTINATION ${OUT_DIR}/${dir})
endforeach()
