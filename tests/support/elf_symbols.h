// The dynamic symbols a shared library defines: what a loader can resolve in
// it, read from its ELF dynamic symbol table.
#pragma once

#include <set>
#include <string>

namespace vek::test {

// The names of the global and weak symbols that the 64-bit ELF file at `path`
// defines in its dynamic symbol table. Throws std::runtime_error when the file
// is not such a file.
std::set<std::string> exportedSymbols(const std::string& path);

}  // namespace vek::test
