// Worker threads in the packaged engine under wine64: "Extract 7Zip Archive"
// runs on its worker while the main thread waits (one window message at a
// time with windows, blocking when silent), its progress reaches the
// hand-shake variables, and a cancelled worker brings up the "Setup
// cancelled" box, in silent runs too.
//
// The archives are made here with 7zz (a passworded one with encrypted
// names) or written by hand (an entry that climbs out of the destination).
// The scripts record what they saw in variables; the engine's end-of-run
// dump hands them back.
//
// A worker that stops reporting after a cancel and is given up on by the
// watchdog has no packaged statement to show it (the extraction stops at its
// next report); tests/interpreter/worker_test.cpp covers it, under wine64
// also on the system's message wait woken as the engine wakes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "../media/stored_archive.h"
#include "harness.h"

namespace zx::e2e {
namespace {

std::string value_of(const std::map<std::string, std::string>& values, const std::string& name) {
  auto found = values.find(name);
  return found == values.end() ? "<missing>" : found->second;
}

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// The archives of the scripts, made once per test program.
struct Archives {
  fs::path plain;      // a.txt (300 bytes of "a"), b.txt (100 bytes of "b")
  fs::path secret;     // readme.txt, password "zebra", names encrypted too
  fs::path traversal;  // good.txt and "..\evil.txt"
};

const Archives& archives() {
  static const Archives made = [] {
    const fs::path dir = paths().work_dir / "worker-archives";
    fs::remove_all(dir);
    write(dir / "content/a.txt", std::string(300, 'a'));
    write(dir / "content/b.txt", std::string(100, 'b'));
    write(dir / "content/readme.txt", "Read me first.\n");
    Archives a{dir / "plain.7z", dir / "secret.7z", dir / "traversal.7z"};
    auto seven_zip = [&](const std::string& switches, const fs::path& archive, const std::string& files) {
      std::string out;
      const int rc = run_command("cd " + shell_quote((dir / "content").string()) + " && 7zz a -t7z -bso0 -bsp0 " +
                                     switches + " " + shell_quote(archive.string()) + " " + files,
                                 &out);
      EXPECT_EQ(rc, 0) << out;
    };
    seven_zip("", a.plain, "a.txt b.txt");
    seven_zip("-pzebra -mhe=on", a.secret, "readme.txt");
    write(a.traversal, media::testing::make_stored_archive({{u"good.txt", "good"}, {u"..\\evil.txt", "evil"}}));
    return a;
  }();
  return made;
}

fs::path package(const std::string& name, const std::string& statements) {
  Project project("worker-" + name);
  project.write("setup.zxs",
                "product-code {6A1D2C3B-7777-4C5D-8E9F-00112233AABB}\n"
                "revision-code {6A1D2C3B-8888-4C5D-8E9F-00112233AABB}\n"
                "title Worker Test\nversion 1.0.0\n\nscript\n" +
                    statements);
  project.write("support/readme.txt", "worker test\r\n");
  return project.package() / "setup.exe";
}

std::string extract(const fs::path& archive, const fs::path& destination, const std::string& result,
                     const std::string& password, bool overwrite_all) {
  return "Extract 7Zip Archive | " + windows_path(archive) + " | " + windows_path(destination) + " | " + result +
         " | " + password + " | " + (overwrite_all ? "TRUE" : "FALSE") + " | TRUE\n";
}

// The extraction cases in one run with windows: the main thread waits in its
// message loop and has to be woken by the worker for every hand-back.
TEST(WorkerUnderWine, ExtractionResultsAndProgress) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const Archives& a = archives();
  const fs::path out = paths().work_dir / "worker-out";
  fs::remove_all(out);
  write(out / "keep/a.txt", "old");
  write(out / "replace/a.txt", "old");

  const fs::path setup = package("extract", extract(a.plain, out / "plain", "PLAIN", "", true) +
                                                "Set Variable | SEEN_TEXT | $KEZU_thProgressText$\n"
                                                "Set Variable | SEEN_POSITION | $KEZU_thProgress$\n"
                                                "Set Variable | SEEN_RANGE | $KEZU_thMin$..$KEZU_thMax$\n" +
                                                extract(a.secret, out / "secret", "GOOD", "zebra", true) +
                                                extract(a.secret, out / "wrong", "WRONG", "lion", true) +
                                                extract(a.traversal, out / "climb/inner", "CLIMB", "", true) +
                                                extract(a.plain, out / "keep", "KEEP", "", false) +
                                                extract(a.plain, out / "replace", "REPLACE", "", true));
  const fs::path variables = paths().work_dir / "worker-extract.vars";
  fs::remove(variables);
  WinePrefix prefix("worker-extract");
  EXPECT_EQ(prefix.run(setup, {}, {"ZX_TEST_VARIABLES_FILE=" + windows_path(variables)}), 0);
  const auto values = read_variable_dump(variables);

  const std::pair<const char*, const char*> expected[] = {
      {"PLAIN", "SUCCESS"},
      // The last report came at the start of b.txt, after 300 of 400 bytes.
      {"SEEN_TEXT", "b.txt, 76% complete"},
      {"SEEN_POSITION", "76"},
      {"SEEN_RANGE", "0..100"},
      {"GOOD", "SUCCESS"},
      {"WRONG", "The archive cannot be opened: unsupported archive or incorrect password"},
      {"CLIMB", "#1004"},
      {"KEEP", "SUCCESS"},
      {"REPLACE", "SUCCESS"},
      {"ABORTEDONERROR", "FALSE"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(value_of(values, name), value) << name;

  EXPECT_EQ(read_text(out / "plain/a.txt"), std::string(300, 'a'));
  EXPECT_EQ(read_text(out / "plain/b.txt"), std::string(100, 'b'));
  EXPECT_EQ(read_text(out / "secret/readme.txt"), "Read me first.\n");
  EXPECT_FALSE(fs::exists(out / "wrong/readme.txt"));
  // The climbing entry is refused before anything is written, inside the
  // destination or beside it.
  for (const auto& entry : fs::recursive_directory_iterator(out / "climb"))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  EXPECT_EQ(read_text(out / "keep/a.txt"), "old");
  EXPECT_EQ(read_text(out / "keep/b.txt"), std::string(100, 'b'));
  EXPECT_EQ(read_text(out / "replace/a.txt"), std::string(300, 'a'));
}

// A script that cancels before a worker starts, in a silent run: the worker
// still runs to its end, then the "Setup cancelled" box comes up (answered
// here), ABORTEDONERROR records the cancel and the script goes on. A second
// cancelled worker shows no box, and with ABORTONERROR the next one ends the
// script. A second box would keep the run from ending.
TEST(WorkerUnderWine, CancelledWorkerInASilentRun) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path plain = archives().plain;
  const fs::path out = paths().work_dir / "worker-cancel-out";
  fs::remove_all(out);
  const fs::path setup = package("cancel", "Set Variable | ABORTONERROR | FALSE\n"
                                           "Set Variable | ABORT | TRUE\n" +
                                               extract(plain, out / "first", "FIRST", "", true) +
                                               "Set Variable | FIRST_ABORTED | $ABORTEDONERROR$\n" +
                                               extract(plain, out / "second", "SECOND", "", true) +
                                               "Set Variable | ABORTONERROR | TRUE\n" +
                                               extract(plain, out / "third", "THIRD", "", true) +
                                               "Set Variable | AFTER_THIRD | yes\n");
  const fs::path variables = paths().work_dir / "worker-cancel.vars";
  fs::remove(variables);
  WinePrefix prefix("worker-cancel");
  // The harness starts the run from this environment.
  setenv("ZX_TEST_VARIABLES_FILE", windows_path(variables).c_str(), 1);
  bool seen = false;
  const int code = prefix.run_answering_window(setup, {"/s"}, "Worker Test - Zantorix Wizard", seen,
                                               paths().work_dir / "worker-cancelled-box.png");
  unsetenv("ZX_TEST_VARIABLES_FILE");
  EXPECT_TRUE(seen) << "no \"Setup cancelled\" box captioned with the window title";
  EXPECT_EQ(code, 0);
  const auto values = read_variable_dump(variables);

  const std::pair<const char*, const char*> expected[] = {
      {"FIRST", "SUCCESS"},  // a silent wait does not pass the cancel on
      {"FIRST_ABORTED", "TRUE"},
      {"SECOND", "SUCCESS"},
      {"KEZU_ISCANCELLED", "TRUE"},
      {"PROGRESSMODE", ""},  // the error state lasted only while the box was up
      {"THIRD", "<missing>"},
      {"AFTER_THIRD", "<missing>"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(value_of(values, name), value) << name;
  EXPECT_EQ(read_text(out / "first/b.txt"), std::string(100, 'b'));
}

}  // namespace
}  // namespace zx::e2e
