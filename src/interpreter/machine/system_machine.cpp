/*
 * Builds the process-wide Machine from one instance of each System concern, held by value and
 * returned by reference. The instance is a function-local static, created on the first call to
 * system_machine() and kept for the rest of the process.
 */
#include "interpreter/machine/system_machine.h"

#include "interpreter/machine/system_parts.h"

namespace zx::interpreter {

namespace {

class SystemMachine final : public Machine {
 public:
  Files& files() override { return files_; }
  Registry& registry() override { return registry_; }
  Desktop& desktop() override { return desktop_; }
  Shell& shell() override { return shell_; }
  Services& services() override { return services_; }
  SystemInfo& system_info() override { return system_info_; }
  Programs& programs() override { return programs_; }
  Plugins& plugins() override { return plugins_; }
  Libraries& libraries() override { return libraries_; }
  Security& security() override { return security_; }
  AssemblyTools& assembly_tools() override { return assembly_tools_; }
  Iis& iis() override { return iis_; }

 private:
  SystemFiles files_;
  SystemRegistry registry_;
  SystemDesktop desktop_;
  SystemShell shell_;
  SystemServices services_;
  SystemSystemInfo system_info_;
  SystemPrograms programs_;
  SystemPlugins plugins_;
  SystemLibraries libraries_;
  SystemSecurity security_;
  SystemAssemblyTools assembly_tools_;
  // RegistryIis is built over registry_ and keeps using it. It works only because registry_ is
  // declared, and so constructed, before iis_.
  RegistryIis iis_{registry_};
};

}  // namespace

Machine& system_machine() {
  static SystemMachine machine;
  return machine;
}

}  // namespace zx::interpreter
