// The dialog host of the engine process and the pages the dispatcher runs
// "Display Dialog" and "Hide Dialog" with: Win32 windows in the Windows
// engine, a layer without windows elsewhere (a native run answers every
// modal page with NEXT).
#pragma once

#include "dialogs/dialog_host.h"
#include "interpreter/dialog_pages.h"
#include "script/variables.h"

namespace zx::dialogs {

// Made on first use over the given store; the same host afterwards.
DialogHost& engine_dialog_host(script::TVariableManager& variables);
interpreter::DialogPages& engine_dialog_pages(script::TVariableManager& variables);

}  // namespace zx::dialogs
