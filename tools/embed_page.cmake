# Writes the hand pad's page (IN) as a C++ string constant (OUT), one
# "\xNN" escape a byte, so that no character of the page needs quoting.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(LENGTH "${escaped}" n)
set(body "")
set(i 0)
while(i LESS n)
  string(SUBSTRING "${escaped}" ${i} 256 piece)
  string(APPEND body "    \"${piece}\"\n")
  math(EXPR i "${i} + 256")
endwhile()
file(WRITE ${OUT} "// Made by tools/embed_page.cmake from src/link/pad_page/index.html.\nextern const char* const PAD_PAGE_HTML;\nconst char* const PAD_PAGE_HTML =\n${body}    \"\";\n")
