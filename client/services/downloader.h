// A small modal window that downloads one file over HTTP or HTTPS on a worker, with a progress
// bar and a cancel button; the caller reads the outcome from its modal result (mrOk when the
// file came whole, mrCancel otherwise).
//
// Lifetimes: window and worker share a small link. The window may be freed while the worker
// still runs (the worker then touches it no more and ends quietly, its transfer broken off at
// once); the worker frees itself on the UI thread when it ends and first lets the window forget
// it. A cancel wakes the transfer, which ends at once, even while the server sends nothing.
#pragma once

#include "client/cross_controls/funcs.langtext.h"
#include "client/services/config_manager.h"
#include "platform/http.h"
#include "platform/ui/controls.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/runtime.h"
#include "platform/ui/worker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qev::client {

inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// The download record of a file to fetch; the window uses the address only, the caller the rest.
struct THSH {
  std::string url;
  int64_t size = 0;
  uint32_t crc32 = 0;
  std::string md5;
};

// Progress reaches the window at most once per this many further bytes.
inline constexpr int64_t DownloadReportBytes = 102400;
inline constexpr std::string_view DownloadUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

struct TDownloaderSetup {
  platform::ui::UiRuntime* Ui = nullptr;
  TLangTextSource* Language = nullptr; // the client's language object
  // For ApplyHostOverride: the application settings (init.host) and the service's web prefix.
  const TConfigManager* AppSettings = nullptr;
  std::u16string ServiceWebPrefix;
  std::string CaFile; // empty: the system's authorities
  // A transfer that receives nothing for this long (on the runtime's clock) ends with Cancel.
  platform::Duration StallTimeout = std::chrono::seconds(60);
  // UI thread: told as the worker frees itself.
  std::function<void()> OnWorkerFreed;
};

class TDownloaderThread;
struct TDownloadLink;

class TDownloaderForm : public platform::ui::Form, public platform::ui::ModalForm {
public:
  // Lays the window out, sets its captions and starts the worker at once.
  TDownloaderForm(const TDownloaderSetup& setup, std::u16string captionKey,
                  const std::string& targetFile, const THSH& record);
  // Asks the worker to stop; it touches this window no more.
  ~TDownloaderForm() override;

  // The window's caption from the caption key (or "_app_synchronizer"), the button's from
  // "_app_cancel".
  void Localize();
  // A close request: refused unless a cancel was asked before; every request asks one. True
  // when the window closes (with mrCancel).
  bool Close();
  bool FormCloseQuery();
  // The shell's cancel when the interface that started the download closes; the button's too.
  void Cancel();
  bool Aborted() const;
  bool HasWorker() const { return fThread != nullptr; }

  platform::ui::ProgressBar& Progress;
  platform::ui::PushButton& bCancel;

private:
  friend class TDownloaderThread;
  void bCancelClick();

  std::shared_ptr<TDownloadLink> fLink; // holds the abort flag the worker reads
  THSH fRecord;
  std::u16string fCaptionKey;
  TDownloaderThread* fThread = nullptr; // UI thread; cleared by the worker as it ends
  TLangTextSource* fLanguage;
};

// The worker: fetches the address into the target file and reports to the window.
class TDownloaderThread {
public:
  TDownloaderThread(const TDownloaderThread&) = delete;
  TDownloaderThread& operator=(const TDownloaderThread&) = delete;

private:
  friend class TDownloaderForm;
  TDownloaderThread(std::shared_ptr<TDownloadLink> link, std::string url, std::string targetFile,
                    const TDownloaderSetup& setup);
  ~TDownloaderThread() = default;
  // Starts a worker that frees itself; null when the system refuses a thread.
  static TDownloaderThread* Create(std::shared_ptr<TDownloadLink> link, std::string url,
                                   std::string targetFile, const TDownloaderSetup& setup);
  void Execute(platform::ui::Worker& worker);
  void Progressed(int64_t total, int64_t received, platform::ui::Worker& worker);

  std::shared_ptr<TDownloadLink> fLink;
  std::string fUrl;
  std::string fTargetFile;
  TDownloaderSetup fSetup;
  int64_t fTotal = 0;
  int64_t fLastReport = 0;
  std::unique_ptr<platform::ui::Worker> fWorker;
};

} // namespace qev::client
