// vek genres: the ID3v1 genre numbers and names, from the control.
#include "cli/app/commands.h"

#include <cstddef>
#include <cstdio>
#include <iostream>

#include <vek/VekEncode.h>

#include "cli/app/command_steps.h"
#include "cli/app/tag_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/tags/tag_fields.h"

namespace vek::cli {

int runGenres() {
  GenreSink sink;
  vek::VekEncode control(&sink);
  GenreTable genres = readGenres(control, sink);
  for (std::size_t i = 0; i < genres.names().size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%3zu", i);
    std::cout << number << " " << genres.names()[i] << "\n";
  }
  return kExitSuccess;
}

}  // namespace vek::cli
