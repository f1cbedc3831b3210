/*
 * Reads a whole ELF file into memory and walks its section headers to each dynamic symbol table,
 * collecting the names found there into a set. File offsets come from the file itself, so every
 * structure is copied out through one bounds-checked reader, and bad data ends in an exception.
 */
#include "tests/support/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace vek::test {
namespace {

template <typename T>
T at(const Bytes& file, size_t offset) {
  // Testing offset first keeps the unsigned subtraction from wrapping when offset lies past the
  // end.
  if (offset > file.size() || file.size() - offset < sizeof(T)) throw std::runtime_error("ELF data out of range");
  T value;
  // Copying avoids a misaligned access, since an offset in the file need not suit T's alignment.
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

}  // namespace

std::set<std::string> exportedSymbols(const std::string& path) {
  const Bytes file = readFile(path);
  const auto header = at<Elf64_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error(path + " is not a 64-bit ELF file");
  }
  std::set<std::string> names;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const auto section = at<Elf64_Shdr>(file, header.e_shoff + i * header.e_shentsize);
    // A zero entry size would divide by zero in the loop below.
    if (section.sh_type != SHT_DYNSYM || section.sh_entsize == 0) continue;
    // For a symbol table, sh_link is the section index of its string table.
    const auto strings = at<Elf64_Shdr>(file, header.e_shoff + section.sh_link * header.e_shentsize);
    for (size_t s = 0; s < section.sh_size / section.sh_entsize; ++s) {
      const auto symbol = at<Elf64_Sym>(file, section.sh_offset + s * section.sh_entsize);
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      const size_t name = strings.sh_offset + symbol.st_name;
      if (name >= file.size()) throw std::runtime_error("ELF symbol name out of range");
      names.insert(std::string(reinterpret_cast<const char*>(file.data() + name),
                               ::strnlen(reinterpret_cast<const char*>(file.data() + name), file.size() - name)));
    }
  }
  return names;
}

}  // namespace vek::test
