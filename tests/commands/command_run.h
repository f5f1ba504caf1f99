// Runs statements of the machine families through the real dispatcher on a
// recording machine.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "fake_host.h"
#include "recording_machine.h"

namespace zx::interpreter::testing {

struct CommandRun {
  RecordingMachine machine;
  FakeHost host;
  script::TVariableManager variables;
  TestSession session{machine};
  // Command headers by statement index ("" for none).
  std::vector<std::string> headers;

  // Runs the statements; "Set Variable" is there to prepare values.
  void run(const std::vector<Statement>& statements);
  std::string get(const std::string& name) const { return variables.get(name); }
  // The installer parameter list as "NAME=VALUE" items.
  std::vector<std::string> parameters() const;

 private:
  std::deque<std::string> answers_;
};

}  // namespace zx::interpreter::testing
