// The other catalogs' numbers of an object (M 57 is NGC 6720), for the
// night's log: the objects the catalogs list at the same place.
#pragma once

#include <string>
#include <vector>

#include "state/target.h"

// "NGC 6720" for M 57, in the catalogs' order (M, NGC, Caldwell, King, IC,
// User); the object itself is not among them. Objects within 0.2
// arcminute of it count as the same.
std::vector<std::string> other_catalog_numbers(const CatalogObject& o);
