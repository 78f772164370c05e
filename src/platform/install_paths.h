// Where the program's shipped data lives.
#pragma once

#include <string>

// The catalog folder: beside the executable in the build tree, or
// share/vantorix/catalogs under the install prefix.
std::string catalog_dir();
