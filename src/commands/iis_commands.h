// The web server statements: site list and index, properties, sites and
// virtual folders created, changed, controlled and deleted, and the
// anonymous user.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_iis_commands(interpreter::HandlerTable& handlers);

// A MIME map list: comma-separated items (double quotes keep commas in an
// item, "" stands for a quote), each extension=type (no "=": empty type).
std::vector<std::pair<std::string, std::string>> parse_mime_map(const std::string& list);

}  // namespace zx::commands
