// The client's system services: the shared log, URL scheme registration, opening web addresses,
// the clipboard, message boxes, reading facts out of program files, and unpacking ZIP archives.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {
class Clock;
class UserRegistry;
} // namespace qev::platform

namespace qev::client {

// The folder of qev.log and the clock that stamps its records; the shell sets both at start-up
// (until then records go nowhere, and the real clock is used).
void SetLogsFolder(std::u16string_view folder);
void SetLogClock(const platform::Clock* clock);

// Appends one record (date and time, the message, an empty line; CR LF each) to qev.log,
// creating the folder and file when needed. Records of concurrent callers never interleave.
// Every failure is swallowed.
void WriteLog(std::u16string_view message);
// The same for a message in UTF-8.
void WriteLogUtf8(std::string_view message);

// Registers the URL scheme in the current user's registry (keys below "\Software\Classes\"): the
// given registry, or the process's (the system's registry on Windows, the layer's store
// elsewhere). False when the scheme's key or its command key cannot be made; what was written
// before a failing step stays.
bool RegisterUrlScheme(platform::UserRegistry& registry, std::u16string_view scheme,
                       std::u16string_view name, std::u16string_view icon,
                       std::u16string_view command);
bool RegisterUrlScheme(std::u16string_view scheme, std::u16string_view name,
                       std::u16string_view icon, std::u16string_view command);

// Opens a web address in the user's browser through the desktop's opener (platform/process.h).
// Scripts of the service call it, so it is a trust boundary: only an http, https or mailto
// address without control characters is handed over (docs/toolkit.md); anything else, which
// the desktop could take for a program or a file to run, gives false and opens nothing.
// Otherwise true: the desktop's own failure is not reported.
bool openUrl(std::u16string_view s);

// Puts the text on the process's clipboard and gives it back.
std::u16string CopyToClipboard(std::u16string_view text);

// Modal message boxes with one OK button, owned by no window, titled with the host program's
// name: an information box and an error box.
void ShowMessage(std::u16string_view text);
void ShowMessageErr(std::u16string_view text);

// Starts a program from a command line, waits until it ends and tells whether it ran. Tests set
// one to see the command line; with none set (the default) the platform's process layer runs the
// program.
using TProgramRunner = std::function<bool(std::u16string_view commandLine)>;
void SetProgramRunner(TProgramRunner runner);

// Runs a program and waits for it, without bound: false when no such file exists (nothing is
// started), when the start fails or when anything raises. The name is not quoted; params follow
// a blank. The platform's run takes the name whole as the program and splits params into
// arguments as the C runtime splits a command line (blanks apart, "..." together, \" a quote).
bool openFile(std::u16string_view name, std::u16string_view params = u"");

// Params of a command line as the C runtime reads them into arguments.
std::vector<std::u16string> SplitCommandLineArguments(std::u16string_view params);

// Program files: readers of the PE format over the file's bytes.
int PeBitDepth(std::string_view bytes);
std::u16string PeFileVersion(std::string_view bytes);
int getBitDepth(std::u16string_view fileName);
std::u16string getVersion(std::u16string_view fileName);

// Extracts every entry of a ZIP archive into the folder. Refuses the whole archive, before
// writing anything, when an entry would land outside the folder (a rooted name counts as
// outside) or the archive holds more than 100,000 entries or 4 GB. Failures are logged with the
// folder and give false.
bool UnzipFile(std::u16string_view archive, std::u16string_view folder);

class THtScriptParser;
// Registers the routines above that the service's scripts call, with their signatures:
// "openUrl(s: string): boolean", "openFile(name: string; params: string=''): boolean",
// "getVersion(aFN: string): string", "getBitDepth(aFN: string): byte",
// "ShowMessage(const txt: string)", "ShowMessageErr(const txt: string)", and copytoclipboard.
void RegisterSystemRoutinesScript(THtScriptParser& engine);

} // namespace qev::client
