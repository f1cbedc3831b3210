// The cases themselves, and the fixtures they name. Every expected text is
// written out here as a host sees it, trailing blanks included.
#include "tests/control_parity/control_cases.h"

#include "tests/support/file_bytes.h"
#include "tests/support/wav_fixture.h"

namespace vek::parity {
namespace {

using Lines = std::vector<std::string>;
using Rule = ExpectedEvents::Rule;

// Builds the parity table as plain data and calls no control itself. Small helpers each make or
// refine one Step, the group functions below append whole cases to one vector, and controlCases
// builds that vector on first use and hands it out. A step states what to do as text and what must
// follow: events, a value, by-reference arguments or a raised error. The fixtures that "$name"
// arguments point to come from writeFixture, so a case that needs a new input file needs a branch
// there too.
const Lines kSucceeded = {"ErrorCode 0 No error ", "Finished", "Progress 100"};
// A cancelled job ends with the same two closing events as a successful one; only the ErrorCode
// line tells them apart. Progress 100 is listed here because the JobEnd rule takes only 0 to 99 as
// running progress.
const Lines kCancelled = {"ErrorCode 112 User abort", "Finished", "Progress 100"};
const char* const kTitle = "Vek MP3 Encoder OCX 1.0.0";
const char* const kBusy = "ErrorCode 9 Already executing , wait for the end or call the cancel function";

Step step(StepKind kind, std::vector<std::string> args = {}) {
  Step s;
  s.kind = kind;
  s.args = std::move(args);
  return s;
}

// Replaces the step's whole event expectation, so lines given to call() beforehand are lost. It
// takes and returns the step by value, which lets these helpers nest.
Step withEvents(Step s, Rule rule, Lines lines, size_t count) {
  s.events.rule = rule;
  s.events.lines = std::move(lines);
  s.events.count = count;
  return s;
}

// Leaves the rule at Exact, so a call given no events must raise none while it runs. The result
// stays unset until returns() fills it.
Step call(std::string method, std::vector<std::string> args, Lines events = {}) {
  Step s = step(StepKind::Call, std::move(args));
  s.method = std::move(method);
  s.events.lines = std::move(events);
  return s;
}

// MP3Encode at 128 kbit/s CBR with the given words; `events` are those raised
// inside the call.
Step encode(std::string in, std::string out, std::string mode = "joint", std::string quality = "normal",
            Lines events = {}) {
  // Seven texts for the shape TTNTTNN: both names, bitrate, mode, quality, VBR off and the VBR
  // maximum. A case that needs another bitrate must use call() directly.
  return call("MP3Encode", {std::move(in), std::move(out), "128", std::move(mode), std::move(quality), "0", "320"},
              std::move(events));
}

// `end` is what follows the running progress; the default minimum of 0 also accepts a job too
// short to report any.
Step untilFinished(Lines end, size_t minProgress = 0) {
  return withEvents(step(StepKind::UntilFinished), Rule::JobEnd, std::move(end), minProgress);
}

// At least one Progress event and no closing line after it, so the job is known to be still
// running when the next step acts on it.
Step untilProgress() { return withEvents(step(StepKind::UntilProgress), Rule::JobEnd, {}, 1); }
// Keeps the default Exact rule with no lines, so a single event during the wait fails the step.
Step quiet() { return step(StepKind::Quiet); }
Step deployed(bool yes) { return step(StepKind::Deployed, {yes ? "yes" : "no"}); }
Step mp3Mode(std::string file, std::string mode) { return step(StepKind::Mp3Mode, {std::move(file), std::move(mode)}); }
Step sameBytes(std::string a, std::string b, bool equal) {
  return step(StepKind::SameBytes, {std::move(a), std::move(b), equal ? "equal" : "different"});
}

// Marks an expected error that is raised to the caller, as distinct from an ErrorCode event, which
// belongs in the step's events.
Step raises(Step s, int32_t number, std::string description) {
  s.raised = RaisedError{number, std::move(description)};
  return s;
}

// `outs` lists the by-reference arguments in parameter order; it stays empty for methods that have
// none.
Step returns(Step s, std::string result, Lines outs = {}) {
  s.result = std::move(result);
  s.outs = std::move(outs);
  return s;
}

// --- Encode requests ---------------------------------------------------------

void refusals(std::vector<ControlCase>& cases) {
  struct Refusal {
    const char* name;
    const char* in;
    const char* out;
    const char* event;
  };
  // The first row fixes the order of the checks: two empty names are also equal, and error 2 is
  // expected, not 3 or 4. A single blank is not an empty name, so it gets error 5 instead of 3.
  const Refusal refusals[] = {
      {"BothNamesEmpty", "", "", "ErrorCode 2 The input file is the same as the output"},
      {"SameName", "$short.wav", "$short.wav", "ErrorCode 2 The input file is the same as the output"},
      {"InputNameEmpty", "", "$out.mp3", "ErrorCode 3 The input file is empty "},
      {"OutputNameEmpty", "$short.wav", "", "ErrorCode 4 The outputfile file is empty "},
      {"InputMissing", "$missing.wav", "$out.mp3", "ErrorCode 5 The input file or path is invalid"},
      {"InputABlank", " ", "$out.mp3", "ErrorCode 5 The input file or path is invalid"},
      {"InputAFolder", "$", "$out.mp3", "ErrorCode 5 The input file or path is invalid"},
  };
  for (const Refusal& r : refusals) {
    // The event comes inside the call, and nothing follows it: no job started.
    cases.push_back({std::string("Refused_") + r.name, {encode(r.in, r.out, "joint", "normal", {r.event}), quiet()}});
  }
  // A refused level must be reported inside the call and must leave the libraries undeployed, so
  // the check has to come before the bring-up.
  for (const char* level : {"0", "4", "-1"}) {
    // Case names may hold only letters, digits and '_', so "-1" becomes PriorityRefused_minus1,
    // while "4" gives PriorityRefused_4.
    cases.push_back(
        {std::string("PriorityRefused_") + (level[0] == '-' ? "minus1" : level),
         {call("SelectProcessPriority", {level}, {"ErrorCode 12 Invalid priority level"}), quiet(), deployed(false)}});
  }
  // An accepted level raises no event but does deploy the libraries, unlike the refused levels
  // above and ControlName below.
  cases.push_back({"PriorityAccepted", {call("SelectProcessPriority", {"2"}), quiet(), deployed(true)}});
  cases.push_back({"ControlNameFirstDeploysNothing", {returns(call("ControlName", {}), kTitle), deployed(false)}});
}

// In these cases MP3Encode only starts the job: encode() expects no event inside the call, and the
// job's events arrive in the steps that pump afterwards.
void jobs(std::vector<ControlCase>& cases) {
  // Asks for at least two Progress events, which the long fixture leaves time for, then checks
  // that nothing trails the end of the job.
  cases.push_back({"WholeEncode",
                   {encode("$long.wav", "$out\\long.mp3"), untilFinished(kSucceeded, 2), quiet(),
                    mp3Mode("$out\\long.mp3", "joint")}});
  // The file exists, so the request is accepted and its content fails only within the job. The
  // error therefore comes with Finished and Progress 100, unlike the refusals, which raise one
  // event and start nothing.
  cases.push_back({"NotAWav",
                   {encode("$notwav.wav", "$out.mp3"),
                    untilFinished({"ErrorCode 102 Invalid wav file", "Finished", "Progress 100"})}});
  // A bitrate of 100 is likewise not refused by the call; it ends the job with error 108.
  cases.push_back({"BitrateTheEngineRefuses",
                   {call("MP3Encode", {"$short.wav", "$out.mp3", "100", "joint", "normal", "0", "320"}),
                    untilFinished({"ErrorCode 108 Invalid bitrate value ", "Finished", "Progress 100"})}});
  // Waiting for progress first makes sure a running job is cancelled. The cancel call raises
  // nothing itself; the closing events come when the thread is pumped.
  cases.push_back({"Cancel",
                   {encode("$long.wav", "$out.mp3"), untilProgress(), call("MP3EncodeCancel", {}),
                    untilFinished(kCancelled), quiet()}});
  // The second request is refused inside its own call and must not disturb the first job, which
  // still ends by the cancel.
  cases.push_back({"BusyWhileAJobRuns",
                   {encode("$long.wav", "$out.mp3"), encode("$short.wav", "$b.mp3", "joint", "normal", {kBusy}),
                    call("MP3EncodeCancel", {}), untilFinished(kCancelled)}});
  // Paused, the job stands still (after at most the tick that met the pause)
  // and resumed, it writes what an unpaused job writes.
  cases.push_back(
      {"PauseAndResumeDuringAJob",
       {encode("$long.wav", "$plain.mp3"), untilFinished(kSucceeded), encode("$long.wav", "$paused.mp3"),
        untilProgress(), call("MP3EncodePause", {}), withEvents(quiet(), Rule::JobEnd, {}, 0), quiet(),
        call("MP3EncodeResume", {}), untilFinished(kSucceeded), sameBytes("$plain.mp3", "$paused.mp3", true)}});
  // A pause with no job must leave nothing behind that would hold up the encode that follows.
  cases.push_back({"PauseWithoutAJobThenAnEncode",
                   {call("MP3EncodePause", {}), call("MP3EncodeResume", {}), quiet(), encode("$short.wav", "$out.mp3"),
                    untilFinished(kSucceeded)}});
  // Both jobs run on one control, so state left over from the first would show as different bytes
  // in the second.
  cases.push_back({"TwoJobsInARowWriteTheSameBytes",
                   {encode("$short.wav", "$a.mp3"), untilFinished(kSucceeded), encode("$short.wav", "$b.mp3"),
                    untilFinished(kSucceeded), sameBytes("$a.mp3", "$b.mp3", true)}});
  // The tag call comes while the job runs: it must return 0 at once, raise no event, and leave the
  // job to end normally.
  cases.push_back({"TagMethodDuringAnEncode",
                   {encode("$long.wav", "$out.mp3"),
                    returns(call("Write_ID3_v1_tag", {"$song.mp3", "1", "T", "A", "B", "2000", "3", "C"}), "0"),
                    untilFinished(kSucceeded)}});
}

// The control's end, and a deployment that cannot be made.
void lifecycle(std::vector<ControlCase>& cases) {
  // Let go during a job: the job is cancelled and waited for, the engine
  // copy unloaded, and no event follows.
  cases.push_back({"ReleasedDuringAJob",
                   {encode("$long.wav", "$out.mp3"), untilProgress(), step(StepKind::Release), quiet(),
                    step(StepKind::EngineUnloaded)}});
  // A temporary folder that is a file: every bring-up raises 70 with the
  // folder it could not make; what needs no bring-up still works.
  const std::string folderError = "Unable to create the destination folder $blocker\\VekSoftware\\";
  // The expectation covers a tag method and an encode with valid names, so both must fail in the
  // bring-up. The quiet step shows that the failed encode left no job behind. The last member
  // makes the blocker fixture the control's temporary folder.
  cases.push_back(
      {"DeploymentFolderCannotBeMade",
       {raises(call("Remove_ID3V1_tag", {"$song.mp3"}), 70, folderError),
        raises(encode("$short.wav", "$out.mp3"), 70, folderError), quiet(), returns(call("ControlName", {}), kTitle),
        call("SelectProcessPriority", {"0"}, {"ErrorCode 12 Invalid priority level"})},
       "$blocker"});
}

// The stereo words as the output's frames show them; any other word, case
// included, is "stereo".
void settingWords(std::vector<ControlCase>& cases) {
  struct Word {
    const char* name;
    const char* word;
    const char* frames;
  };
  // The label is kept apart from the word because an empty word would give no usable case name.
  // "Mono" and "MONO" expect stereo frames, so the comparison must stay case-sensitive.
  const Word words[] = {{"stereo", "stereo", "stereo"}, {"joint", "joint", "joint"}, {"dual", "dual", "dual"},
                        {"mono", "mono", "mono"},       {"Mono", "Mono", "stereo"},  {"MONO", "MONO", "stereo"},
                        {"empty", "", "stereo"}};
  for (const Word& w : words) {
    cases.push_back(
        {std::string("StereoMode_") + w.name,
         {encode("$short.wav", "$out.mp3", w.word), untilFinished(kSucceeded), mp3Mode("$out.mp3", w.frames)}});
  }
  // Quality words other than the three are "normal": the same bytes.
  cases.push_back({"QualityWords",
                   {encode("$short.wav", "$normal.mp3", "joint", "normal"), untilFinished(kSucceeded),
                    encode("$short.wav", "$capital.mp3", "joint", "High"), untilFinished(kSucceeded),
                    encode("$short.wav", "$empty.mp3", "joint", ""), untilFinished(kSucceeded),
                    encode("$short.wav", "$high.mp3", "joint", "high"), untilFinished(kSucceeded),
                    encode("$short.wav", "$low.mp3", "joint", "low"), untilFinished(kSucceeded),
                    sameBytes("$normal.mp3", "$capital.mp3", true), sameBytes("$normal.mp3", "$empty.mp3", true),
                    sameBytes("$normal.mp3", "$high.mp3", false), sameBytes("$normal.mp3", "$low.mp3", false)}});
}

// --- Tags --------------------------------------------------------------------

// Read_ID3_v1_tag's arguments before the call: each by-reference one holds a
// value the read must either replace or leave.
const std::vector<std::string> kV1Before = {"7",        "old title", "old artist", "old album",
                                            "old year", "9",         "old comment"};
// Twelve different values, so an argument that was swapped or wrongly touched shows up by its
// text.
const std::vector<std::string> kV2Before = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11"};

// Puts the file name before the seven old values, eight arguments in all. `outs` is the fields
// written when the read succeeds, or kV1Before itself when it must leave everything alone.
Step readV1(const std::string& file, std::string result, Lines outs) {
  std::vector<std::string> args = {file};
  args.insert(args.end(), kV1Before.begin(), kV1Before.end());
  return returns(call("Read_ID3_v1_tag", args), std::move(result), std::move(outs));
}

// One file name and twelve old values make the thirteen parameters of the shape.
Step readV2(const std::string& file, std::string result, Lines outs) {
  std::vector<std::string> args = {file};
  args.insert(args.end(), kV2Before.begin(), kV2Before.end());
  return returns(call("Read_ID3_v2_tag", args), std::move(result), std::move(outs));
}

// Write_ID3_v1_tag takes Track, Title, Artist, Album, Year, Genre, Comment;
// Read_ID3_v1_tag gives them back in that order.
Step writeV1(const std::string& file, const Lines& fields) {
  // `fields` must hold exactly seven texts, with track and genre as decimal numbers, to match
  // TNTTTTNT.
  std::vector<std::string> args = {file};
  args.insert(args.end(), fields.begin(), fields.end());
  return returns(call("Write_ID3_v1_tag", args), "0");
}

// Needs twelve fields; here track and genre are free text, as the shape has only T parameters.
Step writeV2(const std::string& file, const Lines& fields) {
  std::vector<std::string> args = {file};
  args.insert(args.end(), fields.begin(), fields.end());
  return returns(call("Write_ID3_v2_tag", args), "0");
}

void id3v1(std::vector<ControlCase>& cases) {
  const Lines ascii = {"5", "Title", "Artist", "Album", "2001", "17", "A comment"};
  // Every character exists in Latin-1. The ¤ and ½ sit on codes that Latin-9 gives to other
  // characters, so a mix-up of the two sets would show.
  const Lines latin1 = {"0", "Café à la crème", "Åsa Østergaard", "Grüße ½", "1999", "80", "Ça coûte ¤ 5, ½ prix"};
  cases.push_back({"Id3v1Ascii", {writeV1("$song.mp3", ascii), readV1("$song.mp3", "0", ascii)}});
  cases.push_back({"Id3v1Latin1", {writeV1("$song.mp3", latin1), readV1("$song.mp3", "0", latin1)}});
  // With a track number the comment keeps 28 characters; without, all 30.
  const std::string thirty = "123456789012345678901234567890";
  // An ID3v1 track number takes the last two of the comment's 30 bytes. Track 3 therefore reads
  // back the text up to its 28th character, and track 0 all 30. The second write also has to
  // replace the first tag in the same file.
  cases.push_back({"Id3v1CommentLength",
                   {writeV1("$song.mp3", {"3", "T", "A", "B", "2000", "1", thirty}),
                    readV1("$song.mp3", "0", {"3", "T", "A", "B", "2000", "1", thirty.substr(0, 28)}),
                    writeV1("$song.mp3", {"0", "T", "A", "B", "2000", "1", thirty}),
                    readV1("$song.mp3", "0", {"0", "T", "A", "B", "2000", "1", thirty})}});
  // No tag: result 2 and every argument as it was.
  cases.push_back({"Id3v1ReadWithoutATag", {readV1("$song.mp3", "2", kV1Before)}});
  cases.push_back({"Id3v1Removed",
                   {writeV1("$song.mp3", ascii), returns(call("Remove_ID3V1_tag", {"$song.mp3"}), "0"),
                    readV1("$song.mp3", "2", kV1Before)}});
  // A missing file gives 1, where an existing file without a tag gives 2; the arguments stay
  // untouched in both.
  cases.push_back({"Id3v1ReadOfAMissingFile", {readV1("$missing.mp3", "1", kV1Before)}});
  // 150 events are required but only the first four are compared as text. The first carries true
  // and an empty genre; the genres follow with false.
  cases.push_back({"GenreList",
                   {withEvents(call("Generate_ID3v1Genre", {}), Rule::Leading,
                               {"ID3v1GenreList true ", "ID3v1GenreList false Blues",
                                "ID3v1GenreList false Classic Rock", "ID3v1GenreList false Country"},
                               150)}});
}

void id3v2(std::vector<ControlCase>& cases) {
  // Track, Title, Artist, Album, Year, Genre, Comment, EncodedBy, URL,
  // Copyright, OriginalArtist, Composer.
  const Lines ascii = {
      "4/9",    "Title",   "Artist",  "Album", "2001", "Rock", "Note", "Vek encoder", "http://example.org/x",
      "(c) us", "Someone", "Composer"};
  const Lines latin1 = {"1",       "Café à la crème", "Åsa Østergaard",       "Grüße ½", "1999",  "Chanson",
                        "Déjà vu", "Encodé",          "http://example.org/é", "© 2001",  "Ørjan", "Antonín Dvorak"};
  // Only index 1, the title, is filled. The other eleven must come back empty, replacing the old
  // "t0", "t2" and so on, so an absent field is cleared and not left as it was.
  Lines titleOnly(12, "");
  titleOnly[1] = "Only a title";
  cases.push_back({"Id3v2Ascii", {writeV2("$song.mp3", ascii), readV2("$song.mp3", "0", ascii)}});
  cases.push_back({"Id3v2Latin1", {writeV2("$song.mp3", latin1), readV2("$song.mp3", "0", latin1)}});
  cases.push_back({"Id3v2OnlyATitle", {writeV2("$song.mp3", titleOnly), readV2("$song.mp3", "0", titleOnly)}});
  cases.push_back({"Id3v2ReadWithoutATag", {readV2("$song.mp3", "2", kV2Before)}});
  cases.push_back({"Id3v2Removed",
                   {writeV2("$song.mp3", ascii), returns(call("Remove_ID3V2_tag", {"$song.mp3"}), "0"),
                    readV2("$song.mp3", "2", kV2Before)}});
}

std::vector<ControlCase> makeCases() {
  std::vector<ControlCase> cases;
  refusals(cases);
  jobs(cases);
  lifecycle(cases);
  settingWords(cases);
  id3v1(cases);
  id3v2(cases);
  return cases;
}

}  // namespace

// The vector is built once and lives until the program ends, so the reference stays valid.
// makeCases uses this file's constants, so the first call must come after they are initialised.
const std::vector<ControlCase>& controlCases() {
  static const std::vector<ControlCase> cases = makeCases();
  return cases;
}

// A false return leaves the path untouched. Names such as missing.wav and out.mp3 have no branch,
// so they name files that are not there beforehand.
bool writeFixture(const std::string& name, const std::string& path) {
  if (name == "short.wav") {
    test::writeToneWav(path, 2, 44100, 44100);
  } else if (name == "long.wav") {
    // Long enough to be seen running: four minutes.
    test::writeToneWav(path, 2, 44100, 44100 * 240);
  } else if (name == "blocker") {
    test::writeFile(path, std::string("a file where a folder is wanted"));
  } else if (name == "notwav.wav") {
    test::writeFile(path, std::string("this is not a wav file at all"));
  } else if (name == "song.mp3") {
    // Each byte is 7 more than the one before, modulo 256: 0, 7, 14 and on. Neither "TAG" nor
    // "ID3" has that spacing, so the file starts out without a tag of either kind, which the read
    // cases with result 2 need.
    test::Bytes audio(4000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 7);
    test::writeFile(path, audio);
  } else {
    return false;
  }
  return true;
}

}  // namespace vek::parity
