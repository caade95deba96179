#pragma once
// What the index tells the table and nothing outside the table engine sees
// (see Error.h): the table turns each into a rebuild, a read or an Error.
#include <cstdint>

namespace venalto::dbase {

// The index does not match its table or is damaged; the table rebuilds it.
struct IndexMismatch {
    std::uint32_t page = 0; // the damaged node or tag header, 0 when none is to blame
};

// A move asked for a node that is not cached while only cached ones may be used.
struct NotCached {};

} // namespace venalto::dbase
