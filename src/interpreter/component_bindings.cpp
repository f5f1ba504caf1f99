// How dialog controls show and change the component table.
#include <algorithm>

#include "interpreter/components.h"
#include "script/text_lines.h"

namespace zx::interpreter {
namespace {

using script::equals_ignoring_ascii_case;

bool is_predefined(std::string_view name) { return equals_ignoring_ascii_case(name, kPredefinedComponent); }

}  // namespace

std::vector<CheckListItem> fill_check_list(const ComponentTable& table) {
  std::vector<CheckListItem> items;
  for (const Component& component : table.components()) {
    const std::string& name = component.name;
    if (is_predefined(name) || table.is_deleted(name) || table.is_hidden(name) ||
        name.find('\\') != std::string::npos)
      continue;
    items.push_back({name, component.state == "TRUE"});
  }
  return items;
}

void apply_check_list(ComponentTable& table, std::vector<CheckListItem>& items) {
  const auto& components = table.components();
  for (CheckListItem& item : items) {
    // An item stands for every component whose name begins with its text, so
    // a top-level item carries its children (and, by design, "Docs" also
    // "Docs2"). The predefined component is never the user's to change, even
    // when an item's text happens to begin its name.
    for (std::size_t i = 0; i < components.size(); ++i) {
      const std::string& name = components[i].name;
      if (is_predefined(name) || !script::starts_with_ignoring_ascii_case(name, item.text)) continue;
      if (!table.is_choice_locked_or_ancestor(name)) table.set_state_by_index(i, item.checked);
    }
    // The mark follows the item's own component, not the last prefix match,
    // so a locked component snaps back even when a later match changed.
    if (item.text.find('\\') == std::string::npos)
      if (const auto own = table.find(item.text)) item.checked = components[*own].state == "TRUE";
  }
}

std::vector<FeatureTreeNode> fill_feature_tree(const ComponentTable& table) {
  std::vector<FeatureTreeNode> nodes;
  const auto& components = table.components();
  for (std::size_t index = 0; index < components.size(); ++index) {
    const Component& component = components[index];
    if (is_predefined(component.name) || table.is_deleted(component.name) ||
        table.is_hidden_or_ancestor_hidden(component.name))
      continue;
    std::optional<std::size_t> parent;
    std::string_view rest = component.name;
    std::size_t node = 0;
    for (;;) {
      const auto cut = rest.find('\\');
      const std::string_view part = rest.substr(0, cut);
      // Parts are looked up among the children of the node found so far, the
      // first part among the roots: a top-level component must not land on a
      // deeper node of the same name and take that component's place.
      const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const FeatureTreeNode& candidate) {
        return candidate.parent == parent && equals_ignoring_ascii_case(candidate.text, part);
      });
      if (found != nodes.end()) {
        node = static_cast<std::size_t>(found - nodes.begin());
      } else {
        nodes.push_back({std::string(part), parent});
        node = nodes.size() - 1;
      }
      if (cut == std::string_view::npos) break;
      parent = node;
      rest = rest.substr(cut + 1);
    }
    nodes[node].image = component.state == "TRUE" ? 1 : 0;
    nodes[node].data = index + 1;
  }
  return nodes;
}

}  // namespace zx::interpreter
