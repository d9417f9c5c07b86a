// A dialog's own settings file: the focused control and the filter presets.
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/speaker.format.h"

namespace qev::ext {

namespace {

std::vector<std::string> SplitBar(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) {
      return parts;
    }
    start = bar + 1;
  }
}

} // namespace

void SaveDialogSettings(TConfigManager& config) {
  // A file that cannot be written keeps what it held (the save replaces it whole or not at all);
  // the dialog goes on with its values in memory.
  static_cast<void>(config.Save());
}

void LoadDialogSettings(TConfigManager& config) {
  // A missing or unreadable file leaves the defaults.
  static_cast<void>(config.Load());
}

std::vector<std::string> PresetKeys(TConfigManager& config) {
  TConfigSection& main = config.Sections("main");
  if (!main.paramExists("filters")) {
    return {};
  }
  const std::string joined = ValueAsString(main.GetParams("filters"));
  if (joined.empty()) {
    return {};
  }
  std::vector<std::string> keys;
  for (std::string& key : SplitBar(joined)) {
    if (!key.empty()) {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

void TDialog::ApplySettingsFile() {
  if (fConfig) {
    SaveDialogSettings(*fConfig);
    fConfig.reset();
  }
  if (fName.empty() || !(OnConfiguration || UnconditionalCreationConfig || fSaveFocus || fFilter)) {
    return;
  }
  fConfig = std::make_unique<TConfigManager>(CleanFileName(fName));
  TConfigSection& main = fConfig->Sections("main");
  if (fSaveFocus) {
    main.RegisterParam("focus", cpInt, std::int32_t{0});
  }
  if (fFilter) {
    main.RegisterParam("filters", cpStr, std::string());
  }
  if (OnConfiguration) {
    OnConfiguration(this);
  }
  LoadDialogSettings(*fConfig);
  if (!fFilter) {
    return;
  }
  const std::vector<std::string> keys = PresetKeys(*fConfig);
  for (const std::string& key : keys) {
    fConfig->Sections("filters").RegisterParam(key, cpStr, std::string());
  }
  if (!keys.empty()) {
    LoadDialogSettings(*fConfig);
  }
  TConfigParam& index = main.RegisterParam("filterindex", cpInt, std::int32_t{-1});
  index.Min = -2147483647 - 1;
  index.OnChanged = [this](TConfigParam& param, const TConfigValue&) {
    PresetChanged(ValueAsInt(param.Value()));
  };
  LoadDialogSettings(*fConfig);
}

void TDialog::PresetChanged(int value) {
  if (value < 0) {
    fPresetName.clear();
    if (!fFilterSteps.empty()) {
      cancelFilter(true);
    }
    return;
  }
  if (!fConfig) {
    return;
  }
  const std::vector<std::string> keys = PresetKeys(*fConfig);
  if (value >= static_cast<int>(keys.size())) {
    return;
  }
  TConfigSection& filters = fConfig->Sections("filters");
  const std::string& key = keys[static_cast<std::size_t>(value)];
  if (!filters.paramExists(key)) {
    return;
  }
  const std::string preset = ValueAsString(filters.GetParams(key));
  const std::size_t bar = preset.find('|');
  if (bar == std::string::npos) {
    return;
  }
  fPresetName = preset.substr(0, bar);
  fFilterSteps.clear();
  for (std::string& step : SplitBar(preset.substr(bar + 1))) {
    // A stored step is used as typed steps are: lower case; empty pieces are no steps.
    if (!step.empty()) {
      fFilterSteps.push_back(LowerUtf8(step));
    }
  }
}

} // namespace qev::ext
