// Child processes over CreateProcessW. The command line is quoted so that the C runtime's parser
// in the child gives back exactly our arguments. Collected output comes through named pipes read
// with overlapped I/O, so one thread waits on the child and both streams with a single bound.
#include "platform/process.h"

#include "platform/process_wait.h"
#include "platform/wide_text.h"

#include <algorithm>
#include <atomic>
#include <vector>
#include <windows.h>
// shellapi.h builds on the types windows.h declares, so it comes after it.
#include <shellapi.h>

namespace qev::platform {

namespace {

constexpr DWORD ReadChunk = 16384;

} // namespace

// The read end of one collected stream; named outside the anonymous namespace because the
// process's state holds two.
struct ProcessPipe {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  HANDLE Event = nullptr;
  OVERLAPPED Overlapped{};
  char Buffer[ReadChunk];
  bool Pending = false;
  std::string* Into = nullptr;

  bool Open() const { return Handle != INVALID_HANDLE_VALUE; }
  void Append(DWORD count) { AppendCollected(*Into, Buffer, count); }
  void Close() {
    if (Open()) {
      if (Pending) {
        CancelIoEx(Handle, &Overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(Handle, &Overlapped, &ignored, TRUE);
        Pending = false;
      }
      CloseHandle(Handle);
      Handle = INVALID_HANDLE_VALUE;
    }
    if (Event) {
      CloseHandle(Event);
      Event = nullptr;
    }
  }
  // Starts reads until one is left pending; false once the stream has ended.
  bool Read() {
    while (Open() && !Pending) {
      ResetEvent(Event);
      Overlapped = OVERLAPPED{};
      Overlapped.hEvent = Event;
      DWORD got = 0;
      if (ReadFile(Handle, Buffer, ReadChunk, &got, &Overlapped)) {
        Append(got);
        continue;
      }
      if (GetLastError() != ERROR_IO_PENDING) {
        Close();
        return false;
      }
      Pending = true;
    }
    return Open();
  }
  // The pending read has completed: takes its bytes and starts the next.
  void Completed() {
    DWORD got = 0;
    Pending = false;
    if (!GetOverlappedResult(Handle, &Overlapped, &got, FALSE)) {
      Close();
      return;
    }
    Append(got);
    Read();
  }
};

namespace {

// A pipe whose read end is ours (overlapped) and whose write end the child inherits.
bool MakePipe(ProcessPipe& pipe, HANDLE& childEnd) {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\qev-process-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter++);
  pipe.Handle = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT, 1, ReadChunk, ReadChunk, 0, nullptr);
  if (!pipe.Open()) {
    return false;
  }
  pipe.Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  childEnd = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return pipe.Event != nullptr && childEnd != INVALID_HANDLE_VALUE;
}

void CloseChildEnd(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
    CloseHandle(handle);
  }
  handle = INVALID_HANDLE_VALUE;
}

DWORD WaitMilliseconds(ProcessClock::time_point deadline) {
  return deadline == ProcessClock::time_point::max()
             ? INFINITE
             : static_cast<DWORD>(MillisecondsUntil(deadline));
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? Utf8FromWide(std::wstring_view(text, length))
                               : "system error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a blank or a quote
// or is empty; backslashes doubled only where a quote follows them.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

} // namespace

struct Process::Impl {
  HANDLE Handle = nullptr;
  // The child and whatever it starts (its console host among them) are killed together: under
  // Wine a console host started by a child that is killed as it starts is left suspended for
  // good, holding the streams it inherited.
  HANDLE Job = nullptr;
  ProcessPipe Out;
  ProcessPipe Err;
  std::optional<int> ExitCode;

  bool Ended() {
    DWORD code = 0;
    if (WaitForSingleObject(Handle, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(Handle, &code)) {
      return false;
    }
    ExitCode = static_cast<int>(code);
    return true;
  }
};

Process::Process(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

std::unique_ptr<Process> Process::StartChild(const ProcessCommand& command, ProcessOutput output,
                                             std::string& why) {
  auto fail = [&](DWORD code) -> std::unique_ptr<Process> {
    why = SystemErrorText(code);
    return nullptr;
  };
  // The program is never quoted by the rules of an argument: a path cannot hold a quote, and the
  // system reads the first word of the line up to the closing quote.
  const std::wstring program = WideFromUtf8(command.Program);
  std::wstring line =
      program.find_first_of(L" \t") == std::wstring::npos ? program : L"\"" + program + L"\"";
  for (const std::string& arg : command.Arguments) {
    line += L" " + QuoteArgument(WideFromUtf8(arg));
  }
  const std::wstring folder = WideFromUtf8(command.WorkingFolder);

  auto state = std::make_unique<Impl>();
  HANDLE childOut = INVALID_HANDLE_VALUE;
  HANDLE childErr = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childIn = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  auto closeChildEnds = [&] {
    CloseChildEnd(childIn);
    CloseChildEnd(childOut);
    CloseChildEnd(childErr);
  };
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (output == ProcessOutput::Collect) {
    if (!MakePipe(state->Out, childOut) || !MakePipe(state->Err, childErr)) {
      const DWORD code = GetLastError();
      closeChildEnds();
      state->Out.Close();
      state->Err.Close();
      return fail(code);
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
  }
  // Inheriting is all or nothing unless the handles are listed: without the list, every
  // inheritable handle the host holds (a file it opened with the C runtime, say) would stay open
  // in the child for as long as the child runs.
  STARTUPINFOEXW extended{};
  extended.StartupInfo = startup;
  extended.StartupInfo.cb = sizeof extended;
  std::vector<HANDLE> inherited;
  std::vector<char> attributeSpace;
  if (output == ProcessOutput::Collect) {
    for (HANDLE handle : {childIn, childOut, childErr}) {
      if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
        inherited.push_back(handle);
      }
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributeSpace.resize(size);
    extended.lpAttributeList =
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    if (!InitializeProcThreadAttributeList(extended.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(extended.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
      const DWORD code = GetLastError();
      closeChildEnds();
      state->Out.Close();
      state->Err.Close();
      return fail(code);
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(
      nullptr, line.data(), nullptr, nullptr, output == ProcessOutput::Collect, flags, nullptr,
      folder.empty() ? nullptr : folder.c_str(), &extended.StartupInfo, &started);
  const DWORD code = GetLastError();
  if (extended.lpAttributeList) {
    DeleteProcThreadAttributeList(extended.lpAttributeList);
  }
  closeChildEnds();
  if (!ok) {
    state->Out.Close();
    state->Err.Close();
    return fail(code);
  }
  if (flags & CREATE_SUSPENDED) {
    // In the job before its first instruction, so that nothing it starts escapes the job.
    state->Job = CreateJobObjectW(nullptr, nullptr);
    if (state->Job && !AssignProcessToJobObject(state->Job, started.hProcess)) {
      CloseHandle(state->Job);
      state->Job = nullptr;
    }
    ResumeThread(started.hThread);
  }
  CloseHandle(started.hThread);
  state->Handle = started.hProcess;
  auto process = std::unique_ptr<Process>(new Process(std::move(state)));
  process->fImpl->Out.Into = &process->fOutput;
  process->fImpl->Err.Into = &process->fErrorOutput;
  process->fImpl->Out.Read();
  process->fImpl->Err.Read();
  return process;
}

bool Process::StartDetached(const ProcessCommand& command, std::string* error) {
  // Nothing to reap on Windows: closing our handle lets the system free the child when it ends.
  return Start(command, ProcessOutput::Inherit, error) != nullptr;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  Impl& impl = *fImpl;
  if (impl.ExitCode || !impl.Handle) {
    return impl.ExitCode;
  }
  const ProcessClock::time_point deadline = DeadlineAfter(timeout);
  while (!impl.Ended()) {
    HANDLE waits[3] = {impl.Handle};
    ProcessPipe* pipes[3] = {nullptr};
    DWORD count = 1;
    for (ProcessPipe* pipe : {&impl.Out, &impl.Err}) {
      if (pipe->Pending) {
        pipes[count] = pipe;
        waits[count++] = pipe->Event;
      }
    }
    const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, WaitMilliseconds(deadline));
    if (woke == WAIT_TIMEOUT && ProcessClock::now() >= deadline) {
      return std::nullopt;
    }
    if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + count) {
      pipes[woke - WAIT_OBJECT_0]->Completed();
    } else if (woke == WAIT_FAILED) {
      return std::nullopt;
    }
  }
  // The pipes hold whatever the child wrote before it ended; take it without waiting for an end
  // of stream that a grandchild could hold back.
  const ProcessClock::time_point drainEnd = ProcessClock::now() + DrainBound;
  while (ProcessClock::now() < drainEnd) {
    HANDLE waits[2];
    ProcessPipe* pipes[2];
    DWORD count = 0;
    for (ProcessPipe* pipe : {&impl.Out, &impl.Err}) {
      DWORD available = 0;
      const bool more = pipe->Pending &&
                        (WaitForSingleObject(pipe->Event, 0) == WAIT_OBJECT_0 ||
                         (PeekNamedPipe(pipe->Handle, nullptr, 0, nullptr, &available, nullptr) &&
                          available > 0));
      if (more) {
        pipes[count] = pipe;
        waits[count++] = pipe->Event;
      }
    }
    if (count == 0) {
      break;
    }
    const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, WaitMilliseconds(drainEnd));
    if (woke >= WAIT_OBJECT_0 + count) {
      break;
    }
    pipes[woke - WAIT_OBJECT_0]->Completed();
  }
  impl.Out.Close();
  impl.Err.Close();
  return impl.ExitCode;
}

namespace {

void KillTree(HANDLE process, HANDLE job) {
  if (!job || !TerminateJobObject(job, 128 + 9)) {
    TerminateProcess(process, 128 + 9);
  }
}

} // namespace

void Process::Kill() {
  if (fImpl->Handle && !fImpl->ExitCode) {
    KillTree(fImpl->Handle, fImpl->Job);
  }
}

void Process::Terminate() {
  Kill();
}

Process::~Process() {
  Impl& impl = *fImpl;
  if (impl.Handle) {
    if (!impl.ExitCode) {
      KillTree(impl.Handle, impl.Job);
    }
    CloseHandle(impl.Handle);
  }
  if (impl.Job) {
    CloseHandle(impl.Job);
  }
  impl.Out.Close();
  impl.Err.Close();
}

std::vector<std::string> ThisProcessArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list)
    return arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(Utf8FromWide(list[i]));
  LocalFree(list);
  return arguments;
}

namespace {

// The shell's "open" verb with a normal window: the user's default browser for a web address.
class TShellDesktopOpener final : public DesktopOpener {
public:
  bool Open(std::string_view address) override {
    const std::wstring wide = WideFromUtf8(address);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }
};

} // namespace

DesktopOpener& DefaultDesktopOpener() {
  static TShellDesktopOpener opener;
  return opener;
}

} // namespace qev::platform
