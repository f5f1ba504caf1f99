// The registry statements on the recording machine.
#include <gtest/gtest.h>

#include "command_run.h"

namespace zx::interpreter::testing {
namespace {

using Raw = RecordingRegistry::RawValue;

// Builds a raw byte string, each int kept as its low byte.
std::string bytes(std::initializer_list<int> values) {
  std::string data;
  for (const int v : values) data += static_cast<char>(v);
  return data;
}

// Typed text values sit under keys. Raw values keep exact bytes and type: the expandable text has
// a trailing NUL counted in its 15 bytes, the dword is one byte long, the multi-text has two
// terminators, and the qword type goes unsupported.
void sample_values(RecordingRegistry& registry) {
  registry.keys["HKLM\\SOFTWARE\\X"] = {{"Text", std::string("hello")}, {"Marker", std::string("NO$VALUE")}};
  registry.raw["HKLM\\SOFTWARE\\X"] = {
      {"Path", {registry_type::expandable_text, std::string("%SystemRoot%\\x\0", 15)}},
      {"Minus", {registry_type::dword, bytes({0xFF, 0xFF, 0xFF, 0xFF})}},
      {"Short", {registry_type::dword, bytes({0x01})}},
      {"Bin", {registry_type::binary, bytes({0x01, 0xAB})}},
      {"NoBytes", {registry_type::binary, ""}},
      {"Multi", {registry_type::multi_text, std::string("a\0b\0\0", 5)}},
      {"Quad", {registry_type::qword, std::string(8, '\1')}},
  };
  // Root codes 3 and 4 read HKU and HKCC.
  registry.raw["HKU\\S-1\\Y"] = {{"V", {registry_type::text, std::string("user\0", 5)}}};
  registry.raw["HKCC\\Z"] = {{"V", {registry_type::text, std::string("config\0", 7)}}};
}

// Read stores an empty string for anything it cannot give a value for. Check stores markers
// instead: NO$VALUE, NO$KEY, READ$ERROR (a short dword or a failing key) or UNKNOWN$TYPE. Value
// names ignore case, doubled backslashes collapse, and the root " 4" with a blank is accepted.
// Root 1 has no SOFTWARE\X key.
TEST(ReadAndCheckRegistry, ConvertValuesAndKeepMarkersOnlyInChecks) {
  struct Case {
    std::string root, key, name, read, check;
  };
  const std::vector<Case> cases = {
      {"2", "SOFTWARE\\X", "Text", "hello", "hello"},
      {"2", "SOFTWARE\\\\X", "path", "%SystemRoot%\\x", "%SystemRoot%\\x"},
      {"2", "SOFTWARE\\X", "Minus", "-1", "-1"},
      {"2", "SOFTWARE\\X", "Short", "", "READ$ERROR"},
      {"2", "SOFTWARE\\X", "Bin", "01AB", "01AB"},
      {"2", "SOFTWARE\\X", "NoBytes", "", ""},
      {"2", "SOFTWARE\\X", "Multi", "a$NEWLINE$b", "a$NEWLINE$b"},
      {"2", "SOFTWARE\\X", "Quad", "", "UNKNOWN$TYPE"},
      {"2", "SOFTWARE\\X", "Marker", "", "NO$VALUE"},
      {"2", "SOFTWARE\\X", "Absent", "", "NO$VALUE"},
      {"2", "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full", "Version", "", "NO$KEY"},
      {"2", "SOFTWARE\\Broken", "V", "", "READ$ERROR"},
      {"3", "S-1\\Y", "V", "user", "user"},
      {" 4", "Z", "V", "config", "config"},
      {"1", "SOFTWARE\\X", "Text", "", "NO$KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.key + " [" + c.name + "]");
    CommandRun run;
    sample_values(run.machine.recorded_registry());
    // Reads under this key fail, which Check reports as READ$ERROR.
    run.machine.recorded_registry().failing_keys.insert("HKLM\\SOFTWARE\\Broken");
    run.run({{"Read Registry", {"READ", c.root, c.key, c.name}}, {"Check Registry", {"CHECK", c.root, c.key, c.name}}});
    EXPECT_TRUE(run.host.errors.empty());
    // The results are stored as read, not expanded.
    EXPECT_EQ(run.variables.get("READ"), c.read);
    EXPECT_EQ(run.variables.get("CHECK"), c.check);
    // Reading and checking log no changes.
    EXPECT_TRUE(run.machine.log.changes().empty());
  }
}

// A root that is not an integer raises one runtime error, and the script stops before AFTER.
TEST(ReadRegistry, ARootThatIsNoIntegerIsARuntimeError) {
  CommandRun run;
  run.run({{"Read Registry", {"READ", "HKLM", "SOFTWARE\\X", "Text"}}, {"Set Variable", {"AFTER", "yes"}}});
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors.front().find("'HKLM' is not a valid integer value"), std::string::npos);
  EXPECT_FALSE(run.variables.exists("AFTER"));
}

// Without WOW64 no view is named. Under WOW64, x64 reads the 64-bit view and win32 reads the
// 32-bit view, which is redirected to Wow6432Node.
TEST(ReadRegistry, ReadsTheViewOfThePlatformMode) {
  struct Case {
    bool wow64;
    PlatformMode platform;
    std::string expected, line;
  };
  const std::vector<Case> cases = {
      {false, PlatformMode::x64, "native", "registry.read_value HKLM\\SOFTWARE\\V [A]"},
      {true, PlatformMode::x64, "native", "registry.read_value HKLM\\SOFTWARE\\V [A] (64-bit view)"},
      {true, PlatformMode::win32, "redirected",
       "registry.read_value HKLM\\SOFTWARE\\Wow6432Node\\V [A] (32-bit view)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandRun run;
    RecordingRegistry& registry = run.machine.recorded_registry();
    registry.wow64 = c.wow64;
    registry.keys["HKLM\\SOFTWARE\\V"] = {{"A", std::string("native")}};
    registry.keys["HKLM\\SOFTWARE\\Wow6432Node\\V"] = {{"A", std::string("redirected")}};
    // The platform mode is part of the process state; the run keeps it.
    run.session.installer.platform = c.platform;
    run.run({{"Read Registry", {"READ", "2", "SOFTWARE\\V", "A"}}});
    EXPECT_EQ(run.get("READ"), c.expected);
    // all() includes reads, so the single entry shows the key and view actually used.
    EXPECT_EQ(run.machine.log.all(), std::vector<std::string>{c.line});
  }
}

// Arguments are root, key, value name and flag. A value name deletes only that value. A trailing
// backslash with TRUE deletes the key and its subkeys. Root code 9 with "-1" ends the same way. An
// empty key, backslashes alone, or a missing key delete nothing. Under the 64-bit view, a key with
// subkeys stays while a leaf goes.
TEST(DeleteRegistry, DeletesValuesAndKeys) {
  struct Case {
    std::string name;
    bool wow64;
    PlatformMode platform;
    std::vector<std::string> arguments;
    std::set<std::string> keys_left;
  };
  const std::set<std::string> all = {"HKCU\\App", "HKCU\\App\\Sub", "HKCU\\Other"};
  const std::vector<Case> cases = {
      {"value", false, PlatformMode::win32, {"1", "App", "V", "FALSE"}, all},
      {"key with subkeys", false, PlatformMode::win32, {"1", "App\\", "", "TRUE"}, {"HKCU\\Other"}},
      {"unknown root code", false, PlatformMode::win32, {"9", "App", "", "-1"}, {"HKCU\\Other"}},
      {"64-bit view keeps a key with subkeys", true, PlatformMode::x64, {"1", "App", "", "TRUE"}, all},
      {"64-bit view deletes a leaf", true, PlatformMode::x64, {"1", "App\\Sub", "", "TRUE"}, {"HKCU\\App", "HKCU\\Other"}},
      {"empty key path", false, PlatformMode::win32, {"1", "", "", "TRUE"}, all},
      {"root named by backslashes", false, PlatformMode::win32, {"1", "\\\\", "", "TRUE"}, all},
      {"missing key", false, PlatformMode::win32, {"1", "Nothing", "V", "FALSE"}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run;
    RecordingRegistry& registry = run.machine.recorded_registry();
    registry.wow64 = c.wow64;
    registry.keys["HKCU\\App"] = {{"V", std::string("x")}, {"W", std::string("y")}};
    registry.keys["HKCU\\App\\Sub"] = {};
    registry.keys["HKCU\\Other"] = {};
    run.session.installer.platform = c.platform;
    run.run({{"Delete Registry", c.arguments}});
    EXPECT_TRUE(run.host.errors.empty());
    std::set<std::string> left;
    for (const auto& [key, values] : registry.keys) left.insert(key);
    EXPECT_EQ(left, c.keys_left);
    if (c.name == "value") {
      // Deleting V leaves W, the only other value of App.
      EXPECT_EQ(registry.keys["HKCU\\App"].size(), 1u);
    }
  }
}

TEST(WriteRegistry, RecordsOnlyArgumentsWithVariables) {
  CommandRun run;
  // One header per statement, the Set Variable first.
  run.headers = {"", "0000000C", "0000000D"};
  run.run({{"Set Variable", {"NAME", "Say \"hi\""}},
           {"Write Registry", {"2", "SOFTWARE\\App", "Fixed", "plain", "$NAME$"}},
           {"Write Registry", {"2", "SOFTWARE\\App", "a", "b", "c"}}});
  const std::vector<std::string> parameters = run.parameters();
  // Each Write Registry gives an A line. Only the fifth argument, the one with a variable, gives a
  // P line with its expanded value, so the second statement adds no P line.
  const std::vector<std::string> expected = {"A0000000C=TRUE", "P0000000C_3=Say \"hi\"", "A0000000D=TRUE"};
  ASSERT_GE(parameters.size(), expected.size());
  // Only the last three parameters are compared, since earlier entries may precede them.
  EXPECT_EQ(std::vector<std::string>(parameters.end() - 3, parameters.end()), expected);
}

}  // namespace
}  // namespace zx::interpreter::testing
