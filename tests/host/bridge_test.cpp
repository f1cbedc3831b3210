// The call bridge against the test engine: buffers and their room, copy-back,
// the code page, numbers, results, and the errors 5006 and 5007.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/mp3_class.h"
#include "tests/host/host_fixture.h"

namespace vek::host::test {
namespace {

using namespace std::string_literals;

// Picks the host method a case calls, and with it how many texts and numbers the row has to
// supply.
enum class Op { CallWindow, CallWindowLONG, CallWindow2 };
// State of the host before the call: Loaded has been through Init with the test engine,
// NothingLoaded skips Init, and NoInterface1 had an Init that raised because its library lacks the
// function.
enum class Host { Loaded, NothingLoaded, NoInterface1 };

// One call and what is expected of it. The rows below fill the members by position, so their order
// must stay as it is; the defaulted members at the end let a short row stop early.
struct BridgeCase {
  const char* name;
  Op op;
  // CallWindow: string11..string44; CallWindow2: string11..string33;
  // CallWindowLONG: string11.
  std::vector<std::string> texts;
  // CallWindowLONG: string22..string44; CallWindow2: string44.
  std::vector<int32_t> numbers;
  // Compared only when error is 0; a row that expects an error just carries 0 here to reach the
  // next member.
  int32_t result = 0;
  int32_t error = 0;
  // CallWindow2: the three texts afterwards; empty means unchanged.
  std::vector<std::string> after = {};
  // What the engine kept of a2..a4 ("record", "numbers"); hex for texts.
  std::vector<std::string> seen = {};
  Host host = Host::Loaded;
  // The ANSI code page of the case; nullptr: the default, UTF-8.
  const char* codePage = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of a dump of the
// struct's bytes.
void PrintTo(const BridgeCase& c, std::ostream* os) { *os << c.name; }

std::string xs(size_t n) { return std::string(n, 'x'); }
// The string constructor that repeats a character takes a single byte, which cannot build a run of
// "é": that is two bytes in UTF-8, so repeat("é", 150) gives 300 bytes.
std::string repeat(const std::string& unit, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// The memory error reads the same for every host, so the host matters only for a library error.
// The blank before the comma is part of the text: "Error loading a required dll , please contact
// the developer" and so on.
std::string messageOf(int32_t error, Host host) {
  const std::string contact = ", please contact the developer "s + kTestSupport;
  if (error == kErrorMemory) return "Unexpected memory problem " + contact;
  if (host == Host::NoInterface1) return "Error locating the interface1 function on a required dll " + contact;
  return "Error loading a required dll " + contact;
}

// Item i of what the engine kept, through a second call.
std::string seenItem(MP3Class& host, int32_t i, bool hex) {
  // CallWindow2 writes its three texts back, so each needs a variable of its own. The item number
  // travels as the number argument, and the empty answer leaves the engine room for 300 bytes of
  // reply.
  std::string command = hex ? "seenhex" : "seen";
  std::string answer;
  std::string unused;
  host.CallWindow2(command, answer, unused, i);
  return answer;
}

class Bridge : public ::testing::TestWithParam<BridgeCase> {};

// Brings the host into the state the row names, makes the one call, then checks error or result,
// the texts copied back and, through further calls on the same host, what the engine received.
TEST_P(Bridge, Call) {
  const BridgeCase& c = GetParam();
  vek::test::ScopedEnv page("VEK_ANSI_CODEPAGE", c.codePage);
  TempHome home;
  // Resource 1 is the library this host deploys. NothingLoaded gets the proper engine too, so its
  // error comes from the skipped Init alone.
  MP3Class host(environment({{1, c.host == Host::NoInterface1 ? kNoInterface : kTestEngine}}));
  if (c.host != Host::NothingLoaded) {
    try {
      host.Init(false);
    } catch (const HostError& e) {
      // Only the host without interface1 may raise here; for a Loaded row the assertion ends the
      // test before the call is made.
      ASSERT_EQ(c.host, Host::NoInterface1) << e.description();
    }
  }

  // A copy, because CallWindow2 changes its arguments while c.texts must stay as the reference for
  // the comparison below.
  std::vector<std::string> args = c.texts;
  // Tells "no result" apart from a result of 0, which is a valid answer of the engine.
  std::optional<int32_t> result;
  int32_t error = 0;
  std::string message;
  try {
    // The vectors are indexed unchecked: a CallWindow row needs four texts, a CallWindowLONG row
    // one text and three numbers, a CallWindow2 row three texts and one number.
    switch (c.op) {
      case Op::CallWindow: result = host.CallWindow(args[0], args[1], args[2], args[3]); break;
      case Op::CallWindowLONG: result = host.CallWindowLONG(args[0], c.numbers[0], c.numbers[1], c.numbers[2]); break;
      case Op::CallWindow2: result = host.CallWindow2(args[0], args[1], args[2], c.numbers[0]); break;
    }
  } catch (const HostError& e) {
    error = e.number();
    message = e.description();
  }

  EXPECT_EQ(error, c.error);
  if (c.error != 0) {
    EXPECT_EQ(message, messageOf(c.error, c.host));
    EXPECT_FALSE(result.has_value());
  } else {
    EXPECT_EQ(result, c.result);
  }
  if (c.op == Op::CallWindow2) {
    // Checked after an error as well. When the engine fills the whole buffer, the first two texts
    // still come back ("Fill" and the x's) while the third keeps its old "cd".
    EXPECT_EQ(args, c.after.empty() ? c.texts : c.after);
  }
  for (size_t i = 0; i < c.seen.size(); ++i) {
    // CallWindow passes texts, which are read back as hex so that single bytes can be compared;
    // CallWindowLONG passes numbers, which are read back in decimal.
    EXPECT_EQ(seenItem(host, static_cast<int32_t>(i), c.op == Op::CallWindow), c.seen[i]) << "item " << i;
  }
  host.Deinit();
}

// Buffer sizes behind the fill rows: an answer of n bytes gets n + 1, and 300 more when n is below
// 299. So 0 gives 301, 298 gives 599 and 299 gives 300. Filling one byte less than that succeeds;
// filling all of it overwrites the terminator and raises 5006.
const BridgeCase kCases[] = {
    // The answer buffer of CallWindow2 and its room: the engine fills all but
    // the terminator (fine) or every byte (5006, string33 not copied back).
    {"EmptyAnswerHolds301Bytes", Op::CallWindow2, {"fill", "", "cd"}, {300}, 300, 0, {"Fill", xs(300), "CD"}},
    {"EmptyAnswerFilledWhole", Op::CallWindow2, {"fill", "", "cd"}, {301}, 0, kErrorMemory, {"Fill", xs(301), "cd"}},
    {"EngineWritesIntoEmptyAnswer", Op::CallWindow2, {"write", "", "abc"}, {0}, 3, 0, {"write", "abc", "abc"}},
    {"Answer299CharactersHolds300Bytes",
     Op::CallWindow2,
     {"fill", std::string(299, 'b'), ""},
     {299},
     299,
     0,
     {"Fill", xs(299), ""}},
    {"Answer299CharactersFilledWhole",
     Op::CallWindow2,
     {"fill", std::string(299, 'b'), ""},
     {300},
     0,
     kErrorMemory,
     {"Fill", xs(300), ""}},
    {"Answer298CharactersHolds599Bytes",
     Op::CallWindow2,
     {"fill", std::string(298, 'b'), ""},
     {598},
     598,
     0,
     {"Fill", xs(598), ""}},
    {"Answer298CharactersFilledWhole",
     Op::CallWindow2,
     {"fill", std::string(298, 'b'), ""},
     {599},
     0,
     kErrorMemory,
     {"Fill", xs(599), ""}},
    // The room is counted in the buffer's bytes. Under a single-byte page a
    // character is one byte: 299 two-byte characters get no room.
    {"Answer299WideCharactersHolds300Bytes",
     Op::CallWindow2,
     {"fill", repeat("é", 299), ""},
     {299},
     299,
     0,
     {"Fill", xs(299), ""},
     {},
     Host::Loaded,
     "ISO-8859-1"},
    {"Answer299WideCharactersFilledWhole",
     Op::CallWindow2,
     {"fill", repeat("é", 299), ""},
     {300},
     0,
     kErrorMemory,
     {"Fill", xs(300), ""},
     {},
     Host::Loaded,
     "ISO-8859-1"},
    {"Answer298WideCharactersFilledWhole",
     Op::CallWindow2,
     {"fill", repeat("é", 298), ""},
     {599},
     0,
     kErrorMemory,
     {"Fill", xs(599), ""},
     {},
     Host::Loaded,
     "ISO-8859-1"},
    // Under UTF-8 the bytes count: 150 two-byte characters are 300 bytes.
    {"Utf8Answer150WideCharactersHolds301Bytes",
     Op::CallWindow2,
     {"fill", repeat("é", 150), ""},
     {300},
     300,
     0,
     {"Fill", xs(300), ""}},
    {"Utf8Answer150WideCharactersFilledWhole",
     Op::CallWindow2,
     {"fill", repeat("é", 150), ""},
     {301},
     0,
     kErrorMemory,
     {"Fill", xs(301), ""}},
    {"Utf8Answer149WideCharactersGetRoom",
     Op::CallWindow2,
     {"fill", repeat("é", 149), ""},
     {598},
     598,
     0,
     {"Fill", xs(598), ""}},
    // Copy-back of what the engine left alone.
    {"UntouchedArgumentsComeBackUnchanged", Op::CallWindow2, {"nop", "keep", "this"}, {0}, -1, 0},
    {"ZeroCharacterEndsTheTextsThatComeBack",
     Op::CallWindow2,
     {"nop", "ab\0cd"s, "ef\0gh"s},
     {0},
     -1,
     0,
     {"nop", "ab", "ef"}},
    // What the engine sees.
    {"ZeroCharacterEndsTheTextTheEngineSees",
     Op::CallWindow,
     {"record", "ab\0cd"s, "", " "},
     {},
     0,
     0,
     {},
     {"6162", "", "20"}},
    {"CharactersOutsideTheCodePageBecomeItsDefault",
     Op::CallWindow,
     {"record", "é€", "Ω", "plain"},
     {},
     0,
     0,
     {},
     {"E93F", "3F", "706C61696E"},
     Host::Loaded,
     "ISO-8859-1"},
    {"AnswerComesBackFromTheCodePage",
     Op::CallWindow2,
     {"write", "", "é€"},
     {0},
     2,
     0,
     {"write", "é?", "é?"},
     {},
     Host::Loaded,
     "ISO-8859-1"},
    {"CyrillicInCp1251",
     Op::CallWindow,
     {"record", "Пé", "東", "plain"},
     {},
     0,
     0,
     {},
     {"CF3F", "3F", "706C61696E"},
     Host::Loaded,
     "CP1251"},
    // Under UTF-8 every text crosses byte for byte, both ways, bytes that are
    // not UTF-8 included.
    {"Utf8TextsCrossUnchanged",
     Op::CallWindow,
     {"record", "é東😀", "caf\xE9", "plain"},
     {},
     0,
     0,
     {},
     {"C3A9E69DB1F09F9880", "636166E9", "706C61696E"}},
    {"Utf8AnswerComesBackUnchanged", Op::CallWindow2, {"write", "", "東😀"}, {0}, 7, 0, {"write", "東😀", "東😀"}},
    {"NegativeNumbersAreTwosComplement",
     Op::CallWindowLONG,
     {"numbers"},
     {-1, INT_MIN, 7},
     0,
     0,
     {},
     {"-1", "-2147483648", "7"}},
    // Results pass unchanged.
    {"NegativeResult", Op::CallWindowLONG, {"return"}, {-5, 0, 0}, -5},
    {"ZeroResult", Op::CallWindowLONG, {"return"}, {0, 9, 9}, 0},
    {"SmallestResult", Op::CallWindowLONG, {"return"}, {INT_MIN, 0, 0}, INT_MIN},
    {"UnknownCommandResult", Op::CallWindow, {"nop", " ", " ", " "}, {}, -1},
    // No library, or no interface1: 5007 before anything is converted or called.
    {"CallWindowWithNothingLoaded",
     Op::CallWindow,
     {"record", "a", "b", "c"},
     {},
     0,
     kErrorLibrary,
     {},
     {},
     Host::NothingLoaded},
    {"CallWindowLONGWithNothingLoaded",
     Op::CallWindowLONG,
     {"return"},
     {1, 2, 3},
     0,
     kErrorLibrary,
     {},
     {},
     Host::NothingLoaded},
    {"CallWindow2WithNothingLoaded",
     Op::CallWindow2,
     {"fill", "é", "cd"},
     {5},
     0,
     kErrorLibrary,
     {},
     {},
     Host::NothingLoaded},
    {"CallWindowWithoutInterface1",
     Op::CallWindow,
     {"record", "a", "b", "c"},
     {},
     0,
     kErrorLibrary,
     {},
     {},
     Host::NoInterface1},
    {"CallWindowLONGWithoutInterface1",
     Op::CallWindowLONG,
     {"return"},
     {1, 2, 3},
     0,
     kErrorLibrary,
     {},
     {},
     Host::NoInterface1},
    {"CallWindow2WithoutInterface1",
     Op::CallWindow2,
     {"fill", "é", "cd"},
     {5},
     0,
     kErrorLibrary,
     {},
     {},
     Host::NoInterface1},
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Bridge, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A released host must behave like one that was never initialised, not call into the closed
// library.
TEST(BridgeAfterDeinit, RaisesTheLoadingError) {
  TempHome home;
  MP3Class host(environment());
  host.Init(false);
  host.Deinit();
  try {
    // With the engine still in reach this command would hand back its first number, 1, and the
    // test would go on to FAIL.
    host.CallWindowLONG("return", 1, 0, 0);
    FAIL() << "no error after Deinit";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrorLibrary);
    EXPECT_EQ(e.description(), messageOf(kErrorLibrary, Host::NothingLoaded));
  }
}

}  // namespace
}  // namespace vek::host::test
