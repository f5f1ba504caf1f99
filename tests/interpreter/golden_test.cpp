// Runs the golden scripts of the dispatcher's families (every family under
// tests/data/interpreter without a runner of its own; the format is described
// in golden_file.h) with the fake host, and compares variables, exit code and
// the runtime-error text with the expectations written below the script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>

#include "fake_host.h"
#include "golden_file.h"

namespace zx::interpreter::testing {
namespace {

namespace fs = std::filesystem;

TEST(GoldenScripts, RunAsExpected) {
  const char* data = std::getenv("ZX_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZX_TEST_DATA is not set";
  const std::vector<fs::path> scripts = golden::dispatcher_scripts(fs::path(data) / "interpreter");
  ASSERT_FALSE(scripts.empty());

  for (const fs::path& path : scripts) {
    SCOPED_TRACE(path.string());
    const golden::File golden = golden::read(path);
    EXPECT_EQ(golden::unhonoured(golden, {"=", "missing", "exists", "exit", "error", "answers", "silent"}),
              std::vector<std::string>{});
    FakeHost host;
    host.seed.silent = golden.silent;
    script::TVariableManager variables;
    std::deque<std::string> answers(golden.answers.begin(), golden.answers.end());
    HandlerTable handlers = test_handlers(answers);
    script::CompiledScript script = compile(statements_of(golden), "C:\\src\\" + path.filename().string());
    run_with_test_session(script, variables, host, handlers, kDatabase);

    for (const auto& [name, value] : golden.values) EXPECT_EQ(variables.get(name), value) << name;
    for (const auto& name : golden.missing) EXPECT_FALSE(variables.exists(name)) << name;
    for (const auto& name : golden.existing) EXPECT_TRUE(variables.exists(name)) << name;
    EXPECT_EQ(host.code, golden.exit_code);
    if (!golden.error) {
      EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    } else {
      ASSERT_EQ(host.errors.size(), 1u);
      EXPECT_TRUE(golden::error_matches(host.errors.front(), *golden.error)) << host.errors.front();
    }
  }
  std::cout << scripts.size() << " dispatcher golden scripts\n";
}

}  // namespace
}  // namespace zx::interpreter::testing
