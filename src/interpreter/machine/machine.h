// The one way statements reach the machine: a Machine carried by the
// statement context, split by concern. The engine runs on the system
// machine (system_machine.h); tests give statements a recording machine and
// compare the requests it saw. A family that needs a new concern or a new
// request adds it to the concern's header, the system machine and the
// recording one.
#pragma once

#include "interpreter/machine/assembly_tools.h"
#include "interpreter/machine/desktop.h"
#include "interpreter/machine/files.h"
#include "interpreter/machine/iis.h"
#include "interpreter/machine/libraries.h"
#include "interpreter/machine/registry.h"
#include "interpreter/machine/shell.h"
#include "interpreter/machine/services.h"
#include "interpreter/machine/plugins.h"
#include "interpreter/machine/programs.h"
#include "interpreter/machine/system_info.h"
#include "interpreter/machine/security.h"

namespace zx::interpreter {

class Machine {
 public:
  virtual ~Machine() = default;
  virtual Files& files() = 0;
  virtual Registry& registry() = 0;
  virtual Desktop& desktop() = 0;
  virtual Shell& shell() = 0;
  virtual Services& services() = 0;
  virtual SystemInfo& system_info() = 0;
  virtual Programs& programs() = 0;
  virtual Plugins& plugins() = 0;
  virtual Libraries& libraries() = 0;
  virtual Security& security() = 0;
  virtual AssemblyTools& assembly_tools() = 0;
  virtual Iis& iis() = 0;
};

}  // namespace zx::interpreter
