// The download window and its worker.
#include "client/services/downloader.h"

#include "common/utf.h"

#include <exception>

namespace qev::client {

// What window and worker share. `Form` is touched on the UI thread only; the flags from both.
struct TDownloadLink {
  // Cleared by the window's destructor. Worker callbacks on the UI thread test it before touching
  // the window, since the shared link can outlive it.
  TDownloaderForm* Form = nullptr;
  std::atomic<bool> Abort{false}; // a cancel was asked
  std::atomic<bool> Stop{false};  // the window is gone
  platform::HttpWaker Waker;
};

// --- The window ---

TDownloaderForm::TDownloaderForm(const TDownloaderSetup& setup, std::u16string captionKey,
                                 const std::string& targetFile, const THSH& record)
    : Progress(Add<platform::ui::ProgressBar>(*this)),
      bCancel(Add<platform::ui::PushButton>(*this)), fLink(std::make_shared<TDownloadLink>()),
      fRecord(record), fCaptionKey(std::move(captionKey)), fLanguage(setup.Language) {
  SetBounds({0, 0, 144, 41});
  SetText("-");
  SetColor(0xF0F0F0); // the button face
  SetFontSize(11);
  Progress.SetBounds({25, 4, 110, 17});
  bCancel.SetBounds({50, 25, 60, 25});
  bCancel.Cancel = true; // Escape presses it
  bCancel.OnClick = [this](platform::ui::Control&) { bCancelClick(); };
  Localize();
  Progress.SetRange(0, 100);
  // Must be set before the worker starts, because its callbacks reach the window only through this
  // pointer.
  fLink->Form = this;
  const std::string url = common::Utf16ToUtf8(ApplyHostOverride(
      common::Utf8ToUtf16(fRecord.url), setup.AppSettings, setup.ServiceWebPrefix));
  fThread = TDownloaderThread::Create(fLink, url, targetFile, setup);
  if (fThread == nullptr) {
    // With no worker there is nothing to wait for: the flag lets a close request pass at once, and
    // the modal result ends the window as cancelled.
    fLink->Abort = true;
    SetModalResult(mrCancel);
  }
}

TDownloaderForm::~TDownloaderForm() {
  // Clearing the pointer comes first, so a callback that runs later on this thread finds no
  // window. Stop then ends the transfer, and the wake makes it notice without waiting for data.
  fLink->Form = nullptr;
  fLink->Stop = true;
  fLink->Waker.Wake();
}

void TDownloaderForm::Localize() {
  // Without a language object the caption stays at the "-" set by the constructor.
  if (fLanguage == nullptr) {
    return;
  }
  const std::u16string key = fCaptionKey.empty() ? u"_app_synchronizer" : fCaptionKey;
  SetText(common::Utf16ToUtf8(fLanguage->Get(key, 0, false)));
  bCancel.SetText(common::Utf16ToUtf8(fLanguage->Get(u"_app_cancel", 0, false)));
}

bool TDownloaderForm::FormCloseQuery() {
  // The flag is read before Cancel sets it. The first request during a transfer is therefore
  // refused but starts the cancel, and the window then closes through the worker's modal result or
  // a second request.
  const bool canClose = fLink->Abort.load();
  Cancel();
  return canClose;
}

bool TDownloaderForm::Close() {
  if (!FormCloseQuery()) {
    return false;
  }
  SetModalResult(mrCancel);
  return true;
}

void TDownloaderForm::Cancel() {
  // Set before the wake; a transfer woken earlier could find the flag still clear and go on
  // waiting.
  fLink->Abort = true;
  // The transfer looks at the flag at once, not only when more data arrives.
  fLink->Waker.Wake();
}

void TDownloaderForm::bCancelClick() {
  Cancel();
}

bool TDownloaderForm::Aborted() const {
  // Also true after a normal finish, because Execute sets the flag once the outcome is decided.
  // The modal result, not this, tells success from cancel.
  return fLink->Abort.load();
}

// --- The worker ---

TDownloaderThread::TDownloaderThread(std::shared_ptr<TDownloadLink> link, std::string url,
                                     std::string targetFile, const TDownloaderSetup& setup)
    : fLink(std::move(link)), fUrl(std::move(url)), fTargetFile(std::move(targetFile)),
      fSetup(setup) {}

TDownloaderThread* TDownloaderThread::Create(std::shared_ptr<TDownloadLink> link, std::string url,
                                             std::string targetFile,
                                             const TDownloaderSetup& setup) {
  auto* self = new TDownloaderThread(std::move(link), std::move(url), std::move(targetFile), setup);
  self->fWorker = platform::ui::Worker::Start(
      *setup.Ui, [self](platform::ui::Worker& worker) { self->Execute(worker); },
      [self] {
        // The window's pointer is cleared before the object is deleted, so HasWorker never reports
        // a freed worker.
        if (self->fLink->Form != nullptr) {
          self->fLink->Form->fThread = nullptr;
        }
        // Copied out first, because fSetup dies with the object and the callback has to run after
        // the deletion.
        std::function<void()> freed = self->fSetup.OnWorkerFreed;
        delete self;
        if (freed) {
          freed();
        }
      },
      "downloader");
  if (!self->fWorker) {
    delete self;
    return nullptr;
  }
  return self;
}

void TDownloaderThread::Execute(platform::ui::Worker& worker) {
  bool completed = false;
  try {
    platform::HttpOptions options;
    options.CaFile = fSetup.CaFile;
    options.UserAgent = std::string(DownloadUserAgent);
    options.Tls12Only = true;
    options.Http11Only = true;
    options.StallClock = &fSetup.Ui->GetClock();
    options.StallTimeout =
        std::chrono::duration_cast<std::chrono::milliseconds>(fSetup.StallTimeout);
    options.Waker = &fLink->Waker;
    // Either flag ends the transfer: Stop when the window is destroyed, Abort when a cancel is
    // asked while it still exists.
    options.StopRequested = [this] { return fLink->Stop.load() || fLink->Abort.load(); };
    options.OnProgress = [this, &worker](int64_t total, int64_t received) {
      Progressed(total, received, worker);
    };
    completed = platform::HttpGetIntoFile(fUrl, fTargetFile, options).Succeeded();
  } catch (const std::exception&) {
    completed = false;
  }
  if (fLink->Stop) {
    return; // the window is gone
  }
  worker.Synchronize([&] {
    // Tested again on the UI thread, since the window may have been freed after the Stop check
    // above.
    TDownloaderForm* form = fLink->Form;
    if (form == nullptr) {
      return;
    }
    // A cancel asked before this moment wins over a transfer that completed meanwhile.
    const bool success = completed && !fLink->Abort.load();
    // Set after success is computed, or a finished download would count as cancelled. From here on
    // a close request is accepted.
    fLink->Abort = true;
    form->SetModalResult(success ? mrOk : mrCancel);
  });
}

void TDownloaderThread::Progressed(int64_t total, int64_t received, platform::ui::Worker& worker) {
  // The total is kept before the throttle below can return, so a size announced in an early small
  // report is not lost.
  if (total > 0) {
    fTotal = total;
  }
  // Bytes are counted since the last report, so a file of 102400 bytes or less never moves the
  // bar.
  if (received - fLastReport <= DownloadReportBytes) {
    return;
  }
  fLastReport = received;
  const int64_t total_ = fTotal;
  worker.Synchronize([&] {
    // With no known total there is no percentage and the bar stays put. For example, 250000 of
    // 1000000 bytes gives 25.
    if (fLink->Form != nullptr && total_ > 0) {
      fLink->Form->Progress.SetPosition(static_cast<int>(received * 100 / total_));
    }
  });
}

} // namespace qev::client
