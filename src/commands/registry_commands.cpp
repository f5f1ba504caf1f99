#include "commands/registry_commands.h"

#include "commands/recording.h"
#include "commands/registry_values.h"
#include "interpreter/installer_state.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

// "Write Registry": the package holds the value; only arguments that carry
// a variable ("$" as written) are handed over, and an argument without one
// leaves its property number unused.
void write_registry(StatementContext& context) {
  std::vector<std::optional<std::string>> values;
  for (const int argument : {3, 4, 5}) {
    const std::string& written = context.argument(argument);
    if (written.find('$') == std::string::npos) {
      values.emplace_back();
    } else {
      values.emplace_back(path_form_of_expanded(context, written));
    }
  }
  record_change(context, values);
}

RegistryView view_of(StatementContext& context) {
  return selected_view(context.machine().registry().wow64_process(), context.installer_state().platform);
}

// A key path without its surrounding backslashes: what is left names a key
// below the root, or the root itself when empty.
std::string key_below_root(std::string key) {
  while (!key.empty() && key.front() == '\\') key.erase(0, 1);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// "Delete Registry": 1 root code, 2 key path, 3 value name, 4 delete the key.
void delete_registry(StatementContext& context) {
  const script::TVariableManager& store = context.variables();
  const RegistryHive hive = hive_of(store.expand(context.argument(1)));
  interpreter::Registry& registry = context.machine().registry();
  const RegistryView view = view_of(context);
  const std::string key = store.expand_path(context.argument(2));
  if (!script::truth(store.expand(context.argument(4)))) {
    registry.delete_value_in(hive, key, store.expand_path(context.argument(3)), view);
    return;
  }
  // An empty key path would name the root: its whole contents would go.
  const std::string below = key_below_root(key);
  if (below.empty()) return;
  if (view == RegistryView::wow64_64) {
    const auto separator = below.rfind('\\');
    if (separator == std::string::npos) return;
    registry.delete_leaf_key_64(hive, below.substr(0, separator), below.substr(separator + 1));
    return;
  }
  registry.delete_key_tree(hive, below, view);
}

// The text "Check Registry" gives: the value as text, or a marker.
std::string checked_value(StatementContext& context) {
  const script::TVariableManager& store = context.variables();
  const RegistryHive hive = hive_of(store.expand(context.argument(2)));
  const RegistryView view = view_of(context);
  const std::string key = store.expand_path(context.argument(3));
  const std::string name = store.expand_path(context.argument(4));
  interpreter::Registry& registry = context.machine().registry();
  try {
    RegistryData data = registry.read_value(hive, key, name, view);
    switch (data.status) {
      case RegistryData::Status::no_key: return std::string(kNoKey);
      case RegistryData::Status::no_value: return std::string(kNoValue);
      case RegistryData::Status::error: return std::string(kReadError);
      case RegistryData::Status::found: break;
    }
    namespace reg = interpreter::registry_type;
    const bool raw = data.type != reg::text && data.type != reg::expandable_text && data.type != reg::dword;
    const auto separator = name.rfind('\\');
    if (raw && separator != std::string::npos) {
      // Raw data is read from the key and name joined and split again at the
      // last backslash.
      const std::uint32_t wanted = data.type == reg::binary ? reg::binary : reg::multi_text;
      data = registry.read_value(hive, key + "\\" + name.substr(0, separator), name.substr(separator + 1), view);
      if (data.status != RegistryData::Status::found || data.type != wanted)
        return wanted == reg::binary ? std::string() : std::string(kUnknownType);
    }
    return value_text(data);
  } catch (const script::ScriptError&) {
    throw;
  } catch (const std::exception&) {
    return std::string(kReadError);
  }
}

// "Read Registry" and "Check Registry": 1 result variable, 2 root code,
// 3 key path, 4 value name.
void read_registry(StatementContext& context, bool keep_markers) {
  const std::string& result = context.argument(1);
  if (!context.variables().exists(result)) context.write_result(result, "");
  std::string value = checked_value(context);
  if (!keep_markers && is_marker(value)) value.clear();
  context.write_result(result, value);
}

}  // namespace

void register_registry_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::registry).add(Kind::WriteRegistry, write_registry);
  interpreter::FamilyRegistration(handlers, Family::registry)
      .add(Kind::DeleteRegistry, delete_registry)
      .add(Kind::ReadRegistry, [](StatementContext& context) { read_registry(context, false); })
      .add(Kind::CheckRegistry, [](StatementContext& context) { read_registry(context, true); });
}

}  // namespace zx::commands
