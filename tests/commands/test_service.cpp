// A Windows service for the tests: it starts, pauses, continues and stops on
// request, and appends each event as a line to the file named by its first
// start argument (or, without one, to test_service.log beside itself).
#include <windows.h>

#include <string>

namespace {

// Set by service_main once the control handler is registered; report uses it for every state
// change, so no state is reported before registration.
SERVICE_STATUS_HANDLE status_handle = nullptr;
// Shared by report, the control handler and service_main: the type and the accepted controls are
// set once in service_main, and afterwards only dwCurrentState changes between reports.
SERVICE_STATUS status{};
HANDLE stop_event = nullptr;
std::string log_path;

// Opens, appends and closes the file for each event, so every line is on disk before the test
// reads the log; if the file cannot be opened, the event is dropped without notice.
void log_event(const char* event) {
  const HANDLE file = CreateFileA(log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(event) + "\r\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void report(DWORD state) {
  status.dwCurrentState = state;
  SetServiceStatus(status_handle, &status);
}

// Pause and continue report their final state at once. Stop only reports the pending state and
// sets the event; service_main then reports STOPPED. The log order the test expects is start,
// pause, continue, stop.
DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
  switch (code) {
    case SERVICE_CONTROL_STOP:
      log_event("stop");
      report(SERVICE_STOP_PENDING);
      SetEvent(stop_event);
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      log_event("pause");
      report(SERVICE_PAUSED);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      log_event("continue");
      report(SERVICE_RUNNING);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI service_main(DWORD argc, char** argv) {
  if (argc > 1) {
    log_path = argv[1];
  } else {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    log_path = path;
    log_path = log_path.substr(0, log_path.find_last_of('\\') + 1) + "test_service.log";
  }
  // The empty name matches the single entry in main's dispatch table.
  status_handle = RegisterServiceCtrlHandlerExA("", control, nullptr);
  if (!status_handle) return;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  // A manual-reset event that starts unset; only the stop control sets it.
  stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  log_event("start");
  report(SERVICE_RUNNING);
  // Keeps service_main from returning until a stop arrives; controls reach the handler meanwhile.
  WaitForSingleObject(stop_event, INFINITE);
  report(SERVICE_STOPPED);
}

}  // namespace

int main() {
  char name[] = "";
  // The dispatch table ends with an all-null entry.
  SERVICE_TABLE_ENTRYA table[] = {{name, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
