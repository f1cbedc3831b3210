// The names under which the engine host deploys its libraries and by which
// the engine finds the encoder: both sides use these, so neither spells them.
#pragma once

namespace vek::contract {

// The deployment folder's name inside the temporary folder, with its
// separator: the temporary folder ends in a backslash, so the two join as
// "<temp>VekSoftware\".
inline constexpr const char* kDeployFolderName = "VekSoftware\\";
// The encoder library's file name in the deployment folder.
inline constexpr const char* kEncoderFileName = "zoraz3ada100.dll";

}  // namespace vek::contract
