/*
 * Fetches blocks of installation data from the web, from an archive beside the setup, or from the
 * "offline" and "mergemod" folders, into a data folder. "Web Media Block" stores the current
 * block's URLs, archive path and password in one process-wide state guarded by a mutex.
 * web_media_fetch must run first: it installs the environment callbacks and hands back
 * guarded_fetch, which moves the data folder when needed and then calls fetch_block. fetch_block
 * skips blocks that already hold their marker file, otherwise copies, extracts or downloads then
 * extracts, each on a worker thread through wait_for. Failures are thrown as FetchError and shown
 * and handled only in guarded_fetch.
 */
#include "commands/web_media_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "interpreter/worker.h"
#include "media/archive_client.h"
#include "media/direct_extract.h"
#include "media/web_media.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/wide_names.h"
#include "platform/url_download.h"
#include "platform/platform.h"
#include "script/engine_messages.h"
#include "script/text_lines.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;
using interpreter::StatementContext;

// Engine messages of this family.
constexpr int kCopyFailedMessage = 12;
constexpr int kDownloadingMessage = 13;
constexpr int kDownloadFailedMessage = 14;
constexpr int kExtractingMessage = 15;
constexpr int kExtractFailedMessage = 16;
constexpr int kCompleteMessage = 21;
constexpr int kBytesReceivedMessage = 22;
// Binding status n of the URL moniker service has the text of message 54 + n.
constexpr int kFirstStatusMessage = 54;
// Status texts are kept for 0 to 33, so the job's table has 34 entries; status 3, for example,
// reads message 57.
constexpr int kLastBindingStatus = 33;

// An archive that cannot be opened is extracted again this often without
// asking: a virus scanner may still hold the fresh download.
constexpr int kSilentOpenRetries = 10;
// Only used through listing_error_text: an extraction error equal to that text marks an archive
// that could not be opened.
constexpr std::uint32_t kCannotOpenCode = 1003;

// fetch_block compares the folder name with this text to send the block to copy_offline instead of
// a download.
constexpr std::string_view kOfflineFolder = "OFFLINE\\";

// Used to key bad_local_archives, so paths differing only in ASCII case count as one archive.
std::string upper(std::string_view text) { return script::to_ascii_upper(text); }

// With no separator, npos + 1 wraps to 0 and the whole text is returned: "a\\b.7zip" gives
// "b.7zip", "b.7zip" stays "b.7zip".
std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// Keeps the trailing separator: "C:\\x\\y.7zip" gives "C:\\x\\"; a bare name gives an empty
// folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The current block (set by "Web Media Block") and what the fetches of the
// process share.
struct WebMediaState {
  // Guards every field; readers copy what they need under it and release it before running a
  // worker.
  std::mutex lock;
  // current block settings
  std::vector<std::string> urls;
  std::string archive_path;
  std::string password;
  media::ProxySettings proxy;
  bool resume = true;
  // process-wide
  std::string previous_data_folder;
  // Upper-cased paths of local archives the user chose to replace with a fresh download;
  // fetch_block then downloads instead of extracting them.
  std::set<std::string> bad_local_archives;
};

// A function-local static: one instance per process, built on first use.
WebMediaState& state() {
  static WebMediaState s;
  return s;
}

// Replaced as a whole by web_media_fetch; set_compression, data_folder, startup_data_folder and
// engine_cache_root are tested before some calls because they may be empty.
WebMediaEnvironment& environment() {
  static WebMediaEnvironment e;
  return e;
}

// Thrown to abandon a fetch; guarded_fetch catches it as std::exception and shows its text.
class FetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool compress_wanted(const script::TVariableManager& store) {
  return script::truth(store.get("KEZU_COMPRESS_INSTALLER_CACHE"));
}

// The folder is created first; compression is set only when the environment supplies that
// callback.
void create_compressed(const std::string& folder, bool compressed) {
  platform::create_folders(folder);
  if (environment().set_compression) environment().set_compression(folder, compressed);
}

// ---- "Web Media Block" ----

void web_media_block(StatementContext& context) {
  script::TVariableManager& store = context.variables();
  WebMediaState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Argument 2 is expanded and split into URL lines, argument 1 names the block; the archive path
  // is the data folder plus block plus ".7zip", so data folder "C:\\D\\" and block "b1" give
  // "C:\\D\\b1.7zip". The new settings replace the previous block's.
  s.urls = media::url_lines(store.expand(context.argument(2)));
  const std::string block = context.argument(1);
  const std::string data_folder = environment().data_folder ? environment().data_folder() : std::string();
  s.archive_path = platform::with_backslash(data_folder) + block + ".7zip";
  s.password = media::block_password(context.script().settings.block_passwords, block);
}

// ---- the workers ----

template <class Result, class Body>
std::pair<Result, interpreter::WorkerEnd> wait_for(StatementContext& context, const interpreter::WorkerKind& kind,
                                                   Body body) {
  // The worker hands its result to the main thread through this shared slot; when the worker ends
  // other than by returning, the caller gets a default Result (false, or a failed ExtractResult).
  auto slot = std::make_shared<Result>();
  const interpreter::WorkerEnd end = interpreter::wait_for_worker(
      context.variables(), context.host(), kind, {context.silent(), interpreter::kWatchdogInterval},
      [slot, body = std::move(body)](interpreter::WorkerContext& worker) mutable {
        Result result = body(worker);
        worker.on_main_thread([&] { *slot = std::move(result); });
      });
  return {end == interpreter::WorkerEnd::returned ? std::move(*slot) : Result{}, end};
}

// Captured by value into the worker lambda, so the worker reads its own copy and not the shared
// state.
struct DownloadJob {
  std::vector<std::string> urls;
  std::string archive_path;
  media::ProxySettings proxy;
  bool resume = true;
  std::string prefix;
  std::string bytes_word;
  std::string complete_word;
  // The binding status texts 0 to 33 of the URL moniker service.
  std::vector<std::string> status_texts;
  media::NetworkTransport* network = nullptr;
};

// The progress line of a binding status (position, maximum, status, extra
// text) as the download shows it.
std::string binding_progress_line(const DownloadJob& job, std::uint64_t position, std::uint64_t maximum,
                                  unsigned status, const std::string& extra) {
  // An unknown status gives no text; the line is the status text, the extra text, or both joined
  // by a space.
  const std::string& status_text = status < job.status_texts.size() ? job.status_texts[status] : std::string();
  std::string line = status_text.empty() ? extra : extra.empty() ? status_text : status_text + " " + extra;
  // A line starting with the text of status 5 is replaced by the byte-count progress text.
  const std::string& transferring = job.status_texts.size() > 5 ? job.status_texts[5] : std::string();
  if (!transferring.empty() && line.rfind(transferring, 0) == 0)
    line = media::download_progress_text(position, maximum, job.bytes_word, job.complete_word);
  return line;
}

// TGrabMedia: the URLs in order until one gives the whole archive.
bool grab_media(const DownloadJob& job, interpreter::WorkerContext& worker) {
  // Without an archive path or a network transport there is nothing to fetch.
  if (job.archive_path.empty() || !job.network) return false;
  platform::create_folders(folder_of(job.archive_path));
  for (const std::string& url : job.urls) {
    if (worker.terminated()) return false;
    // URLs our own client does not speak (https) go to the system's URL
    // moniker service; plain http stays with the client that resumes.
    if (!media::parse_http_url(media::split_url_credentials(url).url)) {
      const auto done = platform::url_download_to_file(
          url, job.archive_path,
          [&](std::uint64_t position, std::uint64_t maximum, unsigned status, const std::string& extra) {
            // With no known maximum the bar shows 1 percent.
            const int percent = maximum ? media::download_percent(position, maximum) : 1;
            worker.report_progress(job.prefix + "\r" + binding_progress_line(job, position, maximum, status, extra),
                                   percent, 100, 0);
            // Returning false asks the transfer to stop once the worker is terminated.
            return !worker.terminated();
          });
      // Any other outcome moves on to the next URL.
      if (done == platform::UrlDownload::done) return true;
      continue;
    }
    const auto result = media::http_download(
        *job.network, url, job.archive_path, job.resume, job.proxy,
        [&](std::uint64_t received, std::uint64_t total) {
          worker.report_progress(
              job.prefix + "\r" + media::download_progress_text(received, total, job.bytes_word, job.complete_word),
              media::download_percent(received, total), 100, 0);
          return !worker.terminated();
        });
    // A failed http download also moves on; false only after every URL failed.
    if (result.success) return true;
  }
  return false;
}

struct ExtractJob {
  std::string archive;
  std::string password;
  // Set for an archive beside the setup, which extract_media keeps instead of deleting.
  bool local = false;
  std::string data_folder;
  std::string staging;
  std::string block;
  std::string copy_to;  // COPYWEBLOCK
  std::vector<script::FileRecord> records;
  unsigned code_page = 0;
  std::string prefix;
  std::string complete_word;
};

struct ExtractResult {
  bool success = false;
  bool open_failure = false;
  std::string error;  // the library's error text, or the step that failed
};

// TExtractMedia: the archive into the staging folder, then its files to
// their destinations, then the rest of the block folder under the data
// folder.
ExtractResult extract_media(const ExtractJob& job, interpreter::WorkerContext& worker) {
  ExtractResult result;
  platform::create_folders(job.data_folder);
  media::ExtractCallbacks callbacks;
  // Returning false stops the extraction when the worker is terminated.
  callbacks.progress = [&](const std::string& entry, std::uint64_t done, std::uint64_t total) {
    const int percent = media::extraction_percent(done, total);
    worker.report_progress(job.prefix + "\r" + media::extraction_progress_text(entry, percent, job.complete_word),
                           percent, 100, 0);
    return !worker.terminated();
  };
  std::string error;
  // The library takes the folder without its trailing separator.
  std::string staging = job.staging;
  while (staging.size() > 1 && (staging.back() == '\\' || staging.back() == '/')) staging.pop_back();
  const bool ok = media::extract_archive(job.archive, job.password, staging, true, true, error, nullptr, callbacks);
  // extract_block retries open failures silently, so this flag is worked out whatever the outcome.
  result.open_failure = error == media::listing_error_text(kCannotOpenCode);
  result.error = error;
  if (ok && !worker.terminated()) {
    // The archive is copied to COPYWEBLOCK before a downloaded one is deleted.
    if (!job.copy_to.empty()) copy_if_size_differs(job.archive, platform::with_backslash(job.copy_to) + file_name_of(job.archive));
    if (!job.local) platform::delete_file(job.archive);
    // The files named by the records are placed first; what remains of staging\block is then moved
    // to data\block.
    if (distribute_block(job.records, job.block, job.staging, job.data_folder, job.code_page) &&
        move_tree(platform::with_backslash(job.staging) + job.block, platform::with_backslash(job.data_folder) + job.block,
                  true)) {
      result.success = true;
    } else {
      result.error = "the files of the block could not be moved into place";
    }
  }
  // The staging folder is removed on success and failure alike.
  platform::remove_folder(job.staging);
  return result;
}

struct CopyJob {
  std::string source;
  std::string destination;
  bool compress = false;
  bool copy_sources = false;  // #CACHESOURCES# is TRUE: the media beside the setup stay
  std::string copy_to;
  std::string setup_file;
  std::string complete_word;
};

// TCopyMedia: "offline\" and "mergemod\" beside the setup into the data
// folder. Files already at their destination are kept.
bool copy_media(const CopyJob& job, interpreter::WorkerContext& worker) {
  // Reports 0 percent, keeping the current text, before any early return.
  worker.report_progress(interpreter::kKeepTextText, 0, 100, 0);
  // Without a source folder there are no media beside the setup to bring.
  if (job.source.empty()) return true;
  std::string s = platform::with_backslash(job.source);
  // When neither subfolder is beside the setup, the parent folder is searched instead:
  // "C:\\S\\disk1\\" becomes "C:\\S\\".
  if (!platform::folder_exists(s + "offline") && !platform::folder_exists(s + "mergemod")) {
    std::string parent = s.substr(0, s.size() - 1);
    s = folder_of(parent);
  }
  struct Entry {
    std::string path;
    std::string destination_prefix;
    std::string base;
  };
  std::vector<Entry> work;
  for (const char* part : {"offline", "mergemod"}) {
    const std::string base = s + part + "\\";
    // Files of "offline" land under destination\offline\, files of "mergemod" directly in the
    // destination.
    const std::string prefix = std::string(part) == "offline" ? platform::with_backslash(job.destination) + "offline\\"
                                                               : platform::with_backslash(job.destination);
    for (std::string& file : list_files_recursively(base)) work.push_back({std::move(file), prefix, base});
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    // Percent is i * 100 / count + 1, capped at 100; with 4 files the steps report 1, 26, 51 and
    // 76.
    const int percent = static_cast<int>(std::min<std::size_t>(i * 100 / work.size() + 1, 100));
    worker.report_progress(interpreter::kKeepTextText, percent, 100, 0);
    if (worker.terminated()) return false;
    const Entry& entry = work[i];
    const std::string relative = folder_of(entry.path).substr(entry.base.size());
    platform::create_folders(entry.destination_prefix + relative);
    worker.report_progress(media::extraction_progress_text(entry.path, percent, job.complete_word), percent, 100, 0);
    const std::string target = entry.destination_prefix + relative + file_name_of(entry.path);
    // A target that already exists is kept untouched. With copy_sources the originals stay;
    // otherwise a rename is tried and a copy is the fallback.
    if (!platform::file_exists(target)) {
      if (job.copy_sources) {
        platform::copy_file(entry.path, target, false);
      } else if (!platform::rename_path(entry.path, target)) {
        platform::copy_file(entry.path, target, false);
      }
      if (job.compress && environment().set_compression) environment().set_compression(target, true);
    }
    // A target still missing after the attempt fails the whole copy.
    if (!platform::file_exists(target)) return false;
  }
  if (!job.copy_to.empty() && !job.setup_file.empty())
    copy_if_size_differs(job.setup_file, platform::with_backslash(job.copy_to) + file_name_of(job.setup_file));
  return true;
}

// ---- the fetch ----

void remove_if_empty(const std::string& folder) { platform::remove_folder(folder); }

// The empty file named by the revision code is what fetch_block checks to treat a block folder as
// complete.
void write_marker(StatementContext& context, const std::string& block_folder) {
  create_compressed(block_folder, compress_wanted(context.variables()));
  platform::write_file(platform::with_backslash(block_folder) + environment().revision_code(), "");
}

// A retry question; in a silent run nobody answers and the fetch gives up.
std::string ask(StatementContext& context, const std::string& text, interpreter::BoxButtons buttons) {
  // The empty answer is neither "YES" nor "NO", so every caller takes its give-up path.
  if (context.silent()) return {};
  return context.machine().desktop().message_box(environment().window_title(), text,
                                                 interpreter::BoxIcon::question, buttons);
}

// Declared ahead because extract_block calls back into fetch_block for a fresh download.
bool fetch_block(StatementContext& context, const std::string& folder_name, std::optional<bool> resume = {});

bool extract_block(StatementContext& context, const std::string& folder_name, const std::string& archive,
                   bool local) {
  script::TVariableManager& store = context.variables();
  WebMediaEnvironment& env = environment();
  const std::string data_folder = platform::with_backslash(env.data_folder());
  const std::string block_folder = data_folder + folder_name;
  const bool compress = compress_wanted(store);
  create_compressed(block_folder, compress);
  // Extraction stages into a "kezu" folder under the temp folder.
  const std::string staging = platform::with_backslash(env.temp_folder()) + "kezu\\";
  create_compressed(staging, compress);

  ExtractJob job;
  job.archive = archive;
  job.local = local;
  job.data_folder = data_folder;
  job.staging = staging;
  // The block name comes from the archive's file name without its extension: "b1.7zip" gives
  // block_name_of("b1").
  job.block = media::block_name_of(file_name_of(archive).substr(0, file_name_of(archive).rfind('.')));
  job.copy_to = store.get("COPYWEBLOCK");
  job.records = context.script().settings.file_records;
  job.code_page = static_cast<unsigned>(context.script().settings.code_page);
  job.prefix = script::message(kExtractingMessage) + media::block_name_of(folder_name);
  job.complete_word = script::message(kCompleteMessage);
  {
    std::lock_guard<std::mutex> guard(state().lock);
    // The password is copied under the lock before the worker starts.
    job.password = state().password;
  }

  int open_retries = 0;
  for (;;) {
    const auto [result, end] = wait_for<ExtractResult>(
        context, interpreter::worker_kinds::extract_media,
        [job](interpreter::WorkerContext& worker) { return extract_media(job, worker); });
    // A cancel recorded in KEZU_IsCancelled wins over a successful extraction.
    const bool cancelled = script::truth(store.get("KEZU_IsCancelled"));
    if (result.success && !cancelled) {
      write_marker(context, block_folder);
      return true;
    }
    remove_if_empty(block_folder);
    context.host().trace("Extraction of " + archive + " failed: " + (cancelled ? "cancelled" : result.error));
    const std::string failed = script::message(kExtractFailedMessage);
    // A cancel throws at once, without asking.
    if (cancelled) throw FetchError(failed);
    // An archive that cannot be opened is extracted up to 10 times in all before the user is
    // asked: failures 1 to 9 continue, the 10th asks. The count is not reset, so after "No" a
    // later open failure asks at once.
    if (result.open_failure && ++open_retries < kSilentOpenRetries) continue;
    const std::string answer =
        ask(context,
            "Extraction of installation data downloaded from the web has failed.\n\n"
            "Yes: download a fresh copy of the installation data.\nNo: try to extract the existing download data "
            "again.\nCancel: setup exits; the existing download data is preserved.",
            interpreter::BoxButtons::yes_no_cancel);
    if (answer == "NO") continue;
    // Cancel, or the empty answer of a silent run, records the cancel and throws.
    if (answer != "YES") {
      store.assign("KEZU_IsCancelled", "TRUE", "GrabMediaEx Extract Failure Cancel Trickle");
      throw FetchError(failed);
    }
    // A local archive is banned so the next fetch_block downloads; a downloaded archive is deleted
    // so the download starts over.
    if (local) {
      std::lock_guard<std::mutex> guard(state().lock);
      state().bad_local_archives.insert(upper(archive));
    } else {
      platform::delete_file(archive);
    }
    // A fresh copy: this download starts from byte 0; the resume setting of
    // later fetches stays as it is.
    return fetch_block(context, folder_name, false);
  }
}

bool copy_offline(StatementContext& context) {
  script::TVariableManager& store = context.variables();
  WebMediaEnvironment& env = environment();
  const std::string data_folder = platform::with_backslash(env.data_folder());
  const std::string block_folder = data_folder + std::string(kOfflineFolder);
  create_compressed(block_folder, compress_wanted(store));
  CopyJob job;
  job.source = env.startup_data_folder ? env.startup_data_folder() : std::string();
  job.destination = data_folder;
  job.compress = compress_wanted(store);
  // Sources are kept beside the setup only when #CACHESOURCES# is TRUE and the media mode is web.
  job.copy_sources = script::equals_ignoring_ascii_case(store.expand_compiler("#CACHESOURCES#"), "TRUE") &&
                     context.script().settings.media_mode == script::kMediaModeWeb;
  job.copy_to = store.get("COPYWEBLOCK");
  const std::string sfx_path = store.get("SFXPATH");
  // The setup file is SFXPATH in long form plus SFXFILE; without SFXPATH no setup file is copied.
  if (!sfx_path.empty()) job.setup_file = platform::long_path_form(platform::with_backslash(sfx_path)) + store.get("SFXFILE");
  job.complete_word = script::message(kCompleteMessage);
  const auto [ok, end] = wait_for<bool>(context, interpreter::worker_kinds::copy_media,
                                        [job](interpreter::WorkerContext& worker) { return copy_media(job, worker); });
  // A failed copy or a recorded cancel removes the block folder and throws the copy-failed
  // message.
  if (!ok || script::truth(store.get("KEZU_IsCancelled"))) {
    remove_if_empty(block_folder);
    throw FetchError(script::message(kCopyFailedMessage));
  }
  write_marker(context, block_folder);
  return true;
}

bool fetch_block(StatementContext& context, const std::string& folder_name, std::optional<bool> resume) {
  script::TVariableManager& store = context.variables();
  WebMediaEnvironment& env = environment();
  // When REMOVE is true, nothing is fetched and the fetch counts as done.
  if (script::truth(store.get("REMOVE"))) return true;
  const std::string data_folder = platform::with_backslash(env.data_folder());
  const std::string block_folder = data_folder + folder_name;
  // A block folder with the marker is complete; one without it is removed before fetching again.
  if (platform::folder_exists(block_folder)) {
    if (platform::file_exists(platform::with_backslash(block_folder) + env.revision_code())) return true;
    remove_if_empty(block_folder);
  }
  if (folder_name == kOfflineFolder) return copy_offline(context);

  // The local archive is looked for in SFXPATH, or in EXEDIR when SFXPATH is empty.
  std::string source = store.get("SFXPATH");
  if (source.empty()) source = store.get("EXEDIR");
  DownloadJob job;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    job.urls = state().urls;
    job.archive_path = state().archive_path;
  }
  const std::string local = platform::with_backslash(source) + file_name_of(job.archive_path);
  bool banned = false;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    banned = state().bad_local_archives.count(upper(local)) > 0;
  }
  // An archive beside the setup is extracted in place of a download unless it was banned after a
  // bad extraction.
  if (!job.archive_path.empty() && platform::file_exists(local) && !banned)
    return extract_block(context, folder_name, local, true);

  job.prefix = script::message(kDownloadingMessage) + media::block_name_of(folder_name);
  job.bytes_word = script::message(kBytesReceivedMessage);
  job.complete_word = script::message(kCompleteMessage);
  for (int status = 0; status <= kLastBindingStatus; ++status)
    job.status_texts.push_back(status == 0 ? std::string() : script::message(kFirstStatusMessage + status));
  job.network = env.network;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(state().lock);
      job.proxy = state().proxy;
      // An explicit false forces a download from byte 0; otherwise the block's resume setting is
      // used, read fresh on each round.
      job.resume = resume.value_or(state().resume);
    }
    const auto [ok, end] = wait_for<bool>(context, interpreter::worker_kinds::grab_media,
                                          [job](interpreter::WorkerContext& worker) { return grab_media(job, worker); });
    if (ok && !script::truth(store.get("KEZU_IsCancelled"))) break;
    // A cancel ends here too: the user is asked, as after any failure.
    const std::string answer =
        ask(context,
            "Downloading of installation data from the web has failed. Would you like to try again?\n\n"
            "If you choose No, setup will exit. However, you will be able to resume your download from where it "
            "left off when you re-run setup.",
            interpreter::BoxButtons::yes_no);
    // "No", or a silent run, ends the fetch with the download-failed message.
    if (answer != "YES") throw FetchError(script::message(kDownloadFailedMessage));
    // Trying again after a cancel: the new download must not stop at once.
    store.assign("KEZU_IsCancelled", "FALSE", "Cancel State");
    // A retry after a failed fresh download resumes what it got.
    resume.reset();
  }
  // The downloaded archive is extracted as non-local, so it is deleted after success.
  return extract_block(context, folder_name, job.archive_path, false);
}

// Step 2 of the guarded fetch: a web build keeps its data folder in the
// engine cache; when ALLUSERS moved the cache since the last fetch, the
// blocks fetched so far move along.
void move_data_folder(StatementContext& context) {
  script::TVariableManager& store = context.variables();
  WebMediaEnvironment& env = environment();
  // Without a cache root callback or a non-empty root, the data folder stays as it is.
  if (!env.engine_cache_root) return;
  const std::string root = env.engine_cache_root(script::truth(store.get("ALLUSERS")));
  if (root.empty()) return;
  // The data folder becomes root\revision code\, chosen by ALLUSERS.
  const std::string folder = platform::with_backslash(root) + env.revision_code() + "\\";
  env.set_data_folder(folder);
  std::string previous;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    previous = state().previous_data_folder;
    state().previous_data_folder = folder;
  }
  // The first call only records the folder; later calls move the blocks only when the folder has
  // changed.
  if (previous.empty() || previous == folder) return;
  auto entries = platform::list_folder(previous);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // Only subfolders, the blocks, are moved; files directly in the old folder stay.
    if (!it->folder) continue;
    create_compressed(folder, compress_wanted(store));
    move_tree(previous + it->name, folder + it->name, true);
  }
}

void guarded_fetch(StatementContext& context, const std::string& folder_name) {
  script::TVariableManager& store = context.variables();
  // After an earlier failure marked ABORTEDONERROR, every later fetch is skipped.
  if (script::truth(store.get("ABORTEDONERROR"))) return;
  std::string error;
  // The worker flag is cleared after the try block, so it is also reset when a std::exception was
  // caught.
  interpreter::set_worker_active(true);
  try {
    move_data_folder(context);
    fetch_block(context, folder_name);
  } catch (const std::exception& e) {
    error = e.what();
    // An exception with empty text is reported with the download-failed message.
    if (error.empty()) error = script::message(kDownloadFailedMessage);
  }
  interpreter::set_worker_active(false);
  if (error.empty()) return;
  context.host().trace("Web media block " + folder_name + ": " + error);
  if (!context.silent()) {
    context.machine().desktop().message_box(environment().window_title(), error, interpreter::BoxIcon::error,
                                            interpreter::BoxButtons::ok);
  }
  // ABORTONERROR ends the script; otherwise ABORTEDONERROR makes later fetches return at once.
  if (script::truth(store.get("ABORTONERROR"))) {
    context.end_script();
  } else {
    store.assign("ABORTEDONERROR", "TRUE", "Weblock Abort");
  }
}

}  // namespace

// ---- file helpers ----

std::vector<std::string> list_files_recursively(const std::string& folder) {
  // Depth first: the files of subfolders come before this folder's own files, so a folder holding
  // a.txt and sub\b.txt gives sub\b.txt, then a.txt.
  std::vector<std::string> files;
  const std::string base = platform::with_backslash(folder);
  const auto entries = platform::list_folder(base);
  for (const auto& entry : entries) {
    if (!entry.folder) continue;
    auto inner = list_files_recursively(base + entry.name + "\\");
    files.insert(files.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
  }
  for (const auto& entry : entries) {
    if (!entry.folder) files.push_back(base + entry.name);
  }
  return files;
}

// When move is set, an existing target is made normal and deleted before the rename; the first
// failed rename or copy returns false and leaves the rest in place.
bool move_tree(const std::string& source_folder, const std::string& destination_folder, bool move) {
  const std::string source = platform::with_backslash(source_folder);
  const std::string destination = platform::with_backslash(destination_folder);
  for (const std::string& file : list_files_recursively(source)) {
    const std::string relative = folder_of(file).substr(source.size());
    platform::create_folders(destination + relative);
    const std::string target = destination + relative + file_name_of(file);
    if (move) {
      platform::set_normal_attributes(target);
      platform::delete_file(target);
      if (!platform::rename_path(file, target)) return false;
    } else if (!platform::copy_file(file, target, true)) {
      return false;
    }
  }
  // Only after every file moved is the source emptied and removed.
  if (move) {
    platform::empty_folder(source);
    platform::remove_folder(source);
  }
  return true;
}

void copy_if_size_differs(const std::string& source, const std::string& destination) {
  // Only destinations with a drive letter or a "\\\\" prefix (or, off Windows, a leading "/") are
  // used; anything else returns without copying.
  const bool has_drive = destination.size() >= 2 && (destination[1] == ':' || destination.rfind("\\\\", 0) == 0);
#ifndef _WIN32
  const bool rooted = !destination.empty() && destination[0] == '/';
  if (!has_drive && !rooted) return;
#else
  if (!has_drive) return;
#endif
  // A size that cannot be read counts as 0, so two unreadable files compare equal and nothing is
  // copied.
  if (platform::file_size(source).value_or(0) == platform::file_size(destination).value_or(0)) return;
  const std::string folder = folder_of(destination);
  platform::create_folders(folder);
  // The destination folder is set uncompressed before the copy.
  if (environment().set_compression) environment().set_compression(folder, false);
  if (platform::folder_exists(folder)) platform::copy_file(source, destination, true);
}

bool distribute_block(const std::vector<script::FileRecord>& records, const std::string& block,
                      const std::string& staging, const std::string& data_folder, unsigned code_page) {
  // Records which lower-cased source went where, so a source named by several records can be
  // served again.
  std::vector<std::pair<std::string, std::string>> moved;  // lower-case source, destination
  auto earlier_destination = [&moved](const std::string& key) -> std::optional<std::string> {
    for (const auto& pair : moved) {
      if (pair.first == key) return pair.second;
    }
    return std::nullopt;
  };
  // Once a name could not be moved under its ANSI form, every later record
  // goes by its name in the script's code page.
  bool wide = false;
  for (const media::Distribution& step : media::plan_distribution(records, block, staging, data_folder)) {
    platform::create_folders(folder_of(step.destination));
    const std::string key = platform::to_lower_case(step.source);
    if (!wide) {
      platform::set_normal_attributes(step.destination);
      platform::delete_file(step.destination);
      // When the source is gone because an earlier record moved it, it is copied back from that
      // earlier destination so the rename below can run.
      if (!platform::file_exists(step.source)) {
        // The same archive file serves several records: it was moved already.
        if (const auto earlier = earlier_destination(key)) platform::copy_file(*earlier, step.source, true);
      }
      if (platform::rename_path(step.source, step.destination)) {
        moved.emplace_back(key, step.destination);
        continue;
      }
      // A failed rename switches this and every later record to the code-page move.
      wide = true;
    }
    std::optional<std::string> copy_from;
    // For a source moved earlier, the code-page move copies from the earlier destination's folder.
    if (const auto earlier = earlier_destination(key)) copy_from = folder_of(*earlier);
    // The first failed code-page move fails the whole distribution.
    if (!platform::move_code_page_name(folder_of(step.source), folder_of(step.destination), file_name_of(step.source),
                                       code_page, copy_from))
      return false;
    moved.emplace_back(key, step.destination);
  }
  return true;
}

void register_web_media_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::media).add(Kind::WebMediaBlock, web_media_block);
}

// Replaces the process-wide environment used by every fetch and returns guarded_fetch as the fetch
// entry point.
std::function<void(StatementContext&, const std::string&)> web_media_fetch(WebMediaEnvironment env) {
  environment() = std::move(env);
  return guarded_fetch;
}

}  // namespace zx::commands
