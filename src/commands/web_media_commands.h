// Web media blocks: the "Web Media Block" statement, the guarded fetch that
// brings a statement's block onto the machine (local archive beside the
// setup, or a download with resume), the extraction of a block into the
// installation and the offline copy into the engine cache.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "interpreter/dispatcher.h"
#include "media/http_download.h"

namespace zx::commands {

// What the fetch needs of the engine around it. Folders end with a
// backslash.
struct WebMediaEnvironment {
  std::function<std::string()> data_folder;
  std::function<void(const std::string&)> set_data_folder;
  // The data folder the run started with (the media beside the setup).
  std::function<std::string()> startup_data_folder;
  std::function<std::string(bool all_users)> engine_cache_root;
  std::function<std::string()> revision_code;
  std::function<std::string()> temp_folder;
  std::function<std::string()> window_title;
  std::function<void(const std::string& folder, bool compressed)> set_compression;
  media::NetworkTransport* network = nullptr;
};

// Registers "Web Media Block".
void register_web_media_commands(interpreter::HandlerTable& handlers);

// The fetch for Session::fetch_web_media_block: the guarded fetch of the
// statement's block folder (or of "OFFLINE\"), with its error box and the
// ABORTONERROR / ABORTEDONERROR rule.
std::function<void(interpreter::StatementContext&, const std::string&)> web_media_fetch(WebMediaEnvironment environment);

// ---- file helpers shared by the media steps ----

// Every file below folder (with a trailing backslash): the files of
// subfolders before the files of the folder itself.
std::vector<std::string> list_files_recursively(const std::string& folder);

// Moves (or copies) every file below source to the same place below
// destination. Stops at the first file that cannot be moved or copied and
// returns false; when moving, removes source afterwards.
bool move_tree(const std::string& source, const std::string& destination, bool move);

// Copies source onto destination when their sizes differ (a missing file has
// size 0) and the destination has a drive or share part.
void copy_if_size_differs(const std::string& source, const std::string& destination);

// Moves the files of block from the staging folder to the folders the file
// records name; the same archive file may serve several records. A name the
// ANSI code page cannot hold is moved by its form in code_page (the script's
// code page). False at the first file that cannot be moved.
bool distribute_block(const std::vector<script::FileRecord>& records, const std::string& block,
                      const std::string& staging, const std::string& data_folder, unsigned code_page);

}  // namespace zx::commands
