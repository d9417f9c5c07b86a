// Settings profiles: named sets of speech preferences, each an ini file in the profiles folder.
// One profile is current (the script object `profile`); "default" is never written to disk, so
// changes to it last until the next switch or start.
#pragma once

#include "extension/host/configuration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::ext {

class TProfile : public TConfigManager {
public:
  // The profile profiles/current of the main settings names, registered and loaded.
  TProfile();
  ~TProfile() override;

  // The profile's key: its file name without ".ini"; "default" for the default profile.
  const std::string& name() const { return fKey; }
  // 0 for the default profile, else its position in Profiles plus 1.
  std::int32_t Index() const { return fIndex; }
  // caption=key per profile file, read from the folder on first use after a refresh.
  const std::vector<std::string>& Profiles();

  void RegisterParams();
  void RefreshList();
  void SetByName(const std::string& aName);
  void Delete(const std::string& aName);
  void Cycle();
  // The default profile is never written.
  TFileStatus Save() override;

private:
  void CaptionChanged(TConfigParam& param, const TConfigValue& oldValue);

  std::string fKey;
  std::int32_t fIndex = 0;
  std::optional<std::vector<std::string>> fProfiles;
};

// A new list of the profile files: caption=key each, the key being the cleaned file name and the
// caption main/caption of the file (the key when it has none). Sorted by file name.
std::vector<std::string> GetProfileList();

// The current profile, created when the main settings are registered.
extern std::unique_ptr<TProfile> profile;

// The peak inspector's reactions to a profile's play-state and talking-markers settings; empty
// while there is no peak inspector.
extern std::function<void(bool speak)> OnSpeakPlayStateSetting;
extern std::function<void(std::int32_t mode)> OnTalkingMarkersSetting;

} // namespace qev::ext
