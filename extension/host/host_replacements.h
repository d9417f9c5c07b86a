// Functions a host program may publish (REAPER's plugin_getapi) in place of what the extension's
// start would otherwise reach outside the process: the sound card the peak inspector beeps into
// and the web service of the automatic update check. REAPER publishes neither, so the system's
// are used there; the simulated REAPER publishes both, so a simulated start opens no sound device
// and sends nothing over the network.
#pragma once

namespace qev::platform {
class AudioOutput;
}

namespace qev::ext {

// platform::AudioOutput* (): the wave output the peak inspector opens instead of the system's.
// The object lives as long as the host.
inline constexpr const char* HostAudioOutputFunction = "qev_host_audio_output";
using THostAudioOutputProc = platform::AudioOutput* (*)();

// void (const char* request): takes the values of the automatic update check, as name=value
// lines, instead of the check being made.
inline constexpr const char* HostUpdateCheckFunction = "qev_host_update_check";
using THostUpdateCheckProc = void (*)(const char* request);

} // namespace qev::ext
