// The tag commands of the engine's command table: the ID3v1 and ID3v2
// keywords, each with the routine that serves it. The engine's entry point
// looks keywords up in this list beside its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vek::tags {

using CommandHandler = int32_t (*)(intptr_t arg1, intptr_t arg2, intptr_t arg3);

struct TagCommand {
  std::string_view keyword;
  CommandHandler run;
};

// Every tag keyword, in the order of the engine's command table.
std::span<const TagCommand> tagCommands();

}  // namespace vek::tags
