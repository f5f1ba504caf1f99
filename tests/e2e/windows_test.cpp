// The start-up windows of a packaged setup and the language dialog, on the
// virtual X display: windows are found and measured with xdotool (their
// names and outer rectangles as the X server has them), and captured into
// the work folder as PNG files for a human to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "harness.h"

namespace zx::e2e {
namespace {

// The virtual screen of the test command (xvfb-run -s "-screen 0 1024x768x24").
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Long enough to find, measure and capture the windows on a slow machine.
constexpr int kHoldMs = 6000;

const char* const kInitTitle = "Zantorix Wizard";

struct XWindow {
  std::string id;
  int left = 0, top = 0, width = 0, height = 0;
};

XWindow geometry(const std::string& id) {
  std::string out;
  run_command("xdotool getwindowgeometry --shell " + id, &out);
  XWindow w{id};
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    int value = std::atoi(line.c_str() + eq + 1);
    std::string key = line.substr(0, eq);
    if (key == "X") w.left = value;
    if (key == "Y") w.top = value;
    if (key == "WIDTH") w.width = value;
    if (key == "HEIGHT") w.height = value;
  }
  return w;
}

std::vector<XWindow> visible_windows(const std::string& name_pattern) {
  std::string ids;
  std::vector<XWindow> found;
  if (run_command("xdotool search --onlyvisible --name " + shell_quote(name_pattern), &ids) != 0) return found;
  std::istringstream lines(ids);
  for (std::string id; std::getline(lines, id);) {
    XWindow w = geometry(id);
    // Wine's own full-screen desktop window is no window of ours.
    if (w.width == kScreenWidth && w.height == kScreenHeight) continue;
    found.push_back(w);
  }
  return found;
}

void capture(const std::string& id, const std::string& name) {
  fs::path file = paths().work_dir / (name + ".png");
  run_command("xwd " + (id.empty() ? std::string("-root") : "-id " + id) + " -silent | convert xwd:- png:" +
              shell_quote(file.string()));
  std::cerr << "screenshot: " << file.string() << "\n";
}

// Starts a Windows program in the background with extra environment, waits
// for a visible window named title, and calls seen(window) once it is up.
// Returns the program's exit code and its output.
struct ProgramRun {
  int code = -1;
  std::string output;
  bool window_seen = false;
};

ProgramRun run_with_window(const WinePrefix& prefix, const std::string& environment, const fs::path& program,
                    const std::vector<std::string>& arguments, const std::string& title,
                    const std::function<void(const XWindow&)>& seen) {
  ProgramRun run;
  fs::path status = prefix.dir().string() + ".status";
  fs::path output = prefix.dir().string() + ".out";
  fs::remove(status);
  std::string command = "(" + environment + " ZX_WINE_PREFIX=" + shell_quote(prefix.dir().string()) + " " +
                        shell_quote(paths().wine_run.string()) + " " + shell_quote(program.string());
  for (const auto& a : arguments) command += " " + shell_quote(a);
  command += " >" + shell_quote(output.string()) + " 2>/dev/null; echo $? > " + shell_quote(status.string()) +
             ") >/dev/null 2>&1 &";
  run_command(command);
  for (int i = 0; i < 300 && !fs::exists(status); ++i) {
    auto windows = visible_windows("^" + title + "$");
    if (!windows.empty()) {
      run.window_seen = true;
      usleep(300 * 1000);  // let the first paint finish before measuring
      seen(geometry(windows.front().id));
      break;
    }
    usleep(100 * 1000);
  }
  for (int i = 0; i < 600 && !fs::exists(status); ++i) usleep(100 * 1000);
  std::string code = read_text(status);
  run.code = code.empty() ? -1 : std::atoi(code.c_str());
  run.output = read_text(output);
  return run;
}

fs::path setup_exe(const fs::path& setup_dir) {
  for (const auto& entry : fs::directory_iterator(setup_dir))
    if (entry.path().extension() == ".exe") return entry.path();
  ADD_FAILURE() << "no .exe in " << setup_dir;
  return {};
}

// Three dialogs to prepare, none of them shown: the run ends by itself.
const char* const kScript = R"(product-code {2B0C3D4E-5555-4A2B-8C3D-0123456789AB}
revision-code {2B0C3D4E-6666-4A2B-8C3D-0123456789AB}
title Windows Test
version 1.0.0

script
Set Variable | SHOWN | FALSE
If | SHOWN | 0 | TRUE
Display Dialog | welcome | RESULT | TRUE | | | FALSE
Display Dialog | folder | RESULT | TRUE | | | FALSE
Display Dialog | finish | RESULT | TRUE | | | FALSE
End
)";

// A splash picture of the given size, or a file that is no picture at all.
enum class Splash { none, picture, unreadable };

fs::path package_setup(const std::string& name, Splash splash, int width = 0, int height = 0,
                       const std::vector<std::string>& options = {}) {
  Project project(name);
  project.write("setup.zxs", kScript);
  for (const char* dialog : {"welcome", "folder", "finish"}) {
    project.write(std::string("support/") + dialog + ".dfm", std::string("object ") + dialog + ": TForm\nend\n");
    project.write(std::string("support/") + dialog + ".dfm.ovuf", "");
  }
  fs::path picture = project.dir() / "setup.bmp";
  if (splash == Splash::picture) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_EQ(run_command("convert -size " + size + " gradient:'#3060c0'-'#90c0f0' -fill white -pointsize 28 "
                          "-gravity center -annotate 0 'Splash " + size + "' BMP3:" + shell_quote(picture.string())),
              0);
  } else if (splash == Splash::unreadable) {
    project.write("setup.bmp", "BM this is not a bitmap");
  }
  return project.package(options);
}

class StartupWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) prefix_ = new WinePrefix("windows");
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override {
    if (!prefix_) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }

  // Runs the setup with its windows held, and returns the initialization
  // window and every other window of ours that was visible with it.
  struct Shown {
    XWindow init;
    std::vector<XWindow> others;
  };
  static Shown run_setup(const fs::path& setup, const std::string& screenshot) {
    Shown shown;
    ProgramRun run = run_with_window(*prefix_, "ZX_TEST_STARTUP_HOLD_MS=" + std::to_string(kHoldMs), setup_exe(setup), {},
                              kInitTitle, [&](const XWindow& init) {
                                shown.init = init;
                                for (const auto& w : visible_windows(".*"))
                                  if (w.id != init.id) shown.others.push_back(w);
                                capture("", screenshot);
                              });
    EXPECT_TRUE(run.window_seen) << "no window named " << kInitTitle;
    EXPECT_EQ(run.code, 0);
    return shown;
  }

  static WinePrefix* prefix_;
};
WinePrefix* StartupWindows::prefix_ = nullptr;

void expect_centred(const XWindow& w) {
  EXPECT_EQ(w.left, (kScreenWidth - w.width) / 2);
  EXPECT_EQ(w.top, (kScreenHeight - w.height) / 2);
}

TEST_F(StartupWindows, SplashIsCentredAndTheInitializationWindowSitsBelowIt) {
  Shown shown = run_setup(package_setup("splash", Splash::picture, 300, 200), "windows-splash");
  ASSERT_EQ(shown.others.size(), 1u) << "one splash window";
  const XWindow& splash = shown.others[0];
  EXPECT_EQ(splash.width, 300);
  EXPECT_EQ(splash.height, 200);
  expect_centred(splash);
  EXPECT_EQ(shown.init.left, splash.left + splash.width / 2 + 50);
  EXPECT_EQ(shown.init.top, splash.top + splash.height + 25);
  // The client area is 369 x 89; the frame adds a caption and a thin border.
  EXPECT_GT(shown.init.width, 369);
  EXPECT_LT(shown.init.width, 369 + 20);
  EXPECT_GT(shown.init.height, 89 + 10);
}

TEST_F(StartupWindows, TallSplashPushesTheInitializationWindowUpFromTheBottomEdge) {
  Shown shown = run_setup(package_setup("tall", Splash::picture, 300, 560), "windows-near-bottom");
  ASSERT_EQ(shown.others.size(), 1u);
  const XWindow& splash = shown.others[0];
  expect_centred(splash);
  EXPECT_EQ(shown.init.left, splash.left + splash.width / 2 + 50);
  EXPECT_EQ(shown.init.top, kScreenHeight - shown.init.height - 45);
}

TEST_F(StartupWindows, WithoutAReadablePictureOnlyTheCentredInitializationWindowShows) {
  for (Splash splash : {Splash::none, Splash::unreadable}) {
    const std::string name = splash == Splash::none ? "no-splash" : "unreadable-splash";
    Shown shown = run_setup(package_setup(name, splash), "windows-" + name);
    expect_centred(shown.init);
    EXPECT_TRUE(shown.others.empty()) << name << ": " << shown.others.size() << " other windows";
  }
}

TEST_F(StartupWindows, SilentAndUpdateRunsShowNoWindow) {
  fs::path exe = setup_exe(package_setup("quiet", Splash::picture, 300, 200));
  for (const char* option : {"/s", "/update"}) {
    ProgramRun run = run_with_window(*prefix_, "ZX_TEST_STARTUP_HOLD_MS=" + std::to_string(kHoldMs), exe, {option}, ".+",
                              [](const XWindow&) {});
    EXPECT_FALSE(run.window_seen) << option;
    EXPECT_EQ(run.code, 0) << option;
  }
}

// The boxes of the start-up stops belong to the initialization window while
// it is up; X shows the owner as the box's WM_TRANSIENT_FOR.
TEST_F(StartupWindows, StartupStopBoxIsOwnedByTheInitializationWindow) {
  fs::path exe = setup_exe(package_setup("no-resource", Splash::none, 0, 0, {"--no-res"}));
  bool box_seen = false;
  ProgramRun run = run_with_window(*prefix_, "", exe, {}, kInitTitle, [&](const XWindow& init) {
    for (int i = 0; i < 100 && !box_seen; ++i) {
      for (const auto& w : visible_windows(std::string("^") + kInitTitle + "$")) {
        if (w.id == init.id) continue;
        box_seen = true;
        std::string owner;
        run_command("xprop -id " + w.id + " WM_TRANSIENT_FOR", &owner);
        std::ostringstream init_hex;
        init_hex << "0x" << std::hex << std::stoul(init.id);
        EXPECT_NE(owner.find("window id # " + init_hex.str()), std::string::npos) << owner;
        capture(w.id, "windows-stop-box");
        run_command("xdotool windowfocus --sync " + w.id + " key Return");
      }
      usleep(100 * 1000);
    }
  });
  EXPECT_TRUE(box_seen);
  EXPECT_EQ(run.code, 14);
}

// The language dialog preselects the user's default language when a
// translation exists for it, else the script's default; Return takes the
// preselection, Escape cancels.
TEST_F(StartupWindows, LanguageDialogPreselectsAndAnswers) {
  const char* probe = std::getenv("ZX_LANGUAGE_PROBE");
  if (!probe) GTEST_SKIP() << "ZX_LANGUAGE_PROBE not set";
  const std::vector<std::string> files{R"(C:\Temp\ovu1\translations.English)", R"(C:\Temp\ovu1\translations.German)",
                                       R"(C:\Temp\ovu1\translations.French)"};
  struct Case {
    const char* locale;
    const char* key;  // empty: silent run, no dialog
    const char* answer;
  } cases[] = {
      {"fr_FR.UTF-8", "Return", "French"},
      {"it_IT.UTF-8", "Return", "English"},
      {"de_DE.UTF-8", "Escape", "<cancelled>"},
      {"de_DE.UTF-8", "", "German"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments;
    if (!*c.key) arguments.push_back("/s");
    arguments.push_back("English");
    arguments.insert(arguments.end(), files.begin(), files.end());
    ProgramRun run = run_with_window(*prefix_, std::string("LC_ALL=") + c.locale, probe, arguments,
                              "Select Setup Language", [&](const XWindow& dialog) {
                                EXPECT_EQ(dialog.left, (kScreenWidth - dialog.width) / 2);
                                EXPECT_EQ(dialog.top, (kScreenHeight - dialog.height) / 2);
                                capture(dialog.id, std::string("language-") + c.locale);
                                run_command("xdotool windowfocus --sync " + dialog.id + " key " + c.key);
                              });
    EXPECT_EQ(run.window_seen, *c.key != '\0') << c.locale;
    EXPECT_EQ(run.code, 0) << c.locale;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.answer) << c.locale << " " << c.key;
  }
}

}  // namespace
}  // namespace zx::e2e
