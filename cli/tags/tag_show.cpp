// See tag_show.h.
#include "cli/tags/tag_show.h"

#include <optional>

#include "cli/core/exit_codes.h"
#include "cli/report/error_report.h"

namespace vek::cli {

namespace {

// The fields, nothing for no tag, or the failure already set in `output`.
template <typename Fields>
std::optional<Fields> take(const TagRead<Fields>& read, TagMethod method, const std::string& file,
                           CommandOutput& output) {
  if (read.code == 0) return read.fields;
  if (!isNoTag(method, read.code)) {
    output.exitCode = kExitFailed;
    output.err = errorLine(read.code, tagResultMessage(method, read.code, file));
  }
  return std::nullopt;
}

}  // namespace

CommandOutput showTags(const TagSource& source, const std::string& file, bool json, bool named) {
  CommandOutput output;
  std::optional<Id3v1Fields> v1 = take(source.readV1(), TagMethod::ReadV1, file, output);
  if (output.exitCode != 0) return output;
  // A file whose ID3v2 tag cannot be read still shows its ID3v1 tag; the
  // failure is reported all the same.
  std::optional<Id3v2Fields> v2 = take(source.readV2(), TagMethod::ReadV2, file, output);
  const bool v2Failed = output.exitCode != 0;
  GenreTable genres = v1 ? source.genres() : GenreTable({});
  if (json && named) {
    nlohmann::ordered_json line = {{"file", file}};
    line.update(tagsToJson(v1, v2, genres));
    output.out = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else if (json) {
    output.out =
        tagsToJson(v1, v2, genres).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
    output.out = tagsToText(v1, v2, genres, v2Failed);
    if (named) output.out = "==> " + file + " <==\n" + output.out;
  }
  return output;
}

}  // namespace vek::cli
