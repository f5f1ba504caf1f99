/*
 * Downloads a URL to a file through urlmon, which is loaded at run time, so a missing library or
 * entry point gives unavailable instead of an error. url_download_to_file wraps the caller's
 * progress function in a BindCallback that lives on its own stack and passes it to
 * URLDownloadToFileA. The callback forwards each progress report and cancels the transfer when the
 * function returns false.
 */
#include "platform/url_download.h"

#include <windows.h>
#include <urlmon.h>

namespace zx::platform {

namespace {

// The binding callback: passes progress on and cancels the binding when the
// caller says so; every other call is not implemented.
class BindCallback final : public IBindStatusCallback {
 public:
  // progress_ is only a reference, so the callback must not outlive the caller's function object;
  // here it lives only for the one download call.
  explicit BindCallback(const UrlProgress& progress) : progress_(progress) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
      *object = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  // Release never deletes: the object sits on the stack of url_download_to_file, and the count
  // exists only to satisfy the COM protocol.
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&references_); }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return E_NOTIMPL; }
  // text is converted to the ANSI code page; a size of 1 or less (terminator only, or a failed
  // conversion) leaves extra empty. A status above 33 is passed on as 0, and returning E_ABORT
  // cancels the binding.
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG position, ULONG maximum, ULONG status, LPCWSTR text) override {
    std::string extra;
    if (text) {
      const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
      if (size > 1) {
        extra.resize(static_cast<std::size_t>(size - 1));
        WideCharToMultiByte(CP_ACP, 0, text, -1, extra.data(), size, nullptr, nullptr);
      }
    }
    if (progress_ && !progress_(position, maximum, status > 33 ? 0 : status, extra)) return E_ABORT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

 private:
  const UrlProgress& progress_;
  LONG references_ = 1;
};

using DownloadToFile = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPCSTR, DWORD, LPBINDSTATUSCALLBACK);

}  // namespace

UrlDownload url_download_to_file(const std::string& url, const std::string& file, const UrlProgress& progress) {
  HMODULE library = LoadLibraryA("urlmon.dll");
  if (!library) return UrlDownload::unavailable;
  auto download = reinterpret_cast<DownloadToFile>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "URLDownloadToFileA")));
  if (!download) {
    FreeLibrary(library);
    return UrlDownload::unavailable;
  }
  // Only a successful call, which includes S_FALSE on an already initialised thread, is balanced
  // by CoUninitialize below.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Critical-error message boxes are suppressed during the transfer, and the previous mode is
  // restored straight after.
  const UINT error_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  BindCallback callback(progress);
  const HRESULT result = download(nullptr, url.c_str(), file.c_str(), 0, &callback);
  SetErrorMode(error_mode);
  if (SUCCEEDED(com)) CoUninitialize();
  FreeLibrary(library);
  // Only S_OK counts as done; any other result, success codes included, is reported as failed.
  return result == S_OK ? UrlDownload::done : UrlDownload::failed;
}

}  // namespace zx::platform
