// The settings store's ini files: only values that differ from their defaults are stored, keys
// nobody claims survive a save, and the file is replaced whole through a temporary name.
#include "client/services/config_manager.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/services/memini.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/settingstext.h"
#include "common/utf.h"

#include <filesystem>
#include <optional>

namespace qev::client {

namespace fs = std::filesystem;

namespace {

constexpr size_t MaxIniBytes = size_t{64} << 20;

std::vector<Variant> ArrayItems(const Variant& v) {
  return v.IsArray() ? v.RawArray().Items : std::vector<Variant>{};
}

} // namespace

Variant TConfigParam::ReadIniValue(const TCustomIniFile& ini, std::u16string_view section,
                                   std::u16string_view key) const {
  const std::optional<std::u16string> stored = ini.ReadString(section, key);
  if (!stored)
    return fDefVal;
  const std::u16string& text = *stored;
  switch (fType) {
  case cpBool: {
    auto number = TryTextToInt64(text);
    return number ? Variant(*number != 0) : fDefVal;
  }
  case cpInt: {
    auto number = TryTextToInt64(text);
    if (!number || *number < INT32_MIN || *number > INT32_MAX)
      return fDefVal;
    return Variant(static_cast<int32_t>(*number));
  }
  case cpUint:
  case cpPlayer:
  case cpCard:
  case cpSquare:
  case cpDice: {
    // Unsigned decimal as written now, or the signed form older files hold.
    auto number = TryTextToInt64(text);
    if (!number || *number < INT32_MIN || *number > UINT32_MAX)
      return fDefVal;
    return Variant::OfInt(varLongWord, static_cast<uint32_t>(*number));
  }
  case cpInt64: {
    auto number = TryTextToInt64(text);
    return number ? Variant(*number) : fDefVal;
  }
  case cpUInt64: {
    auto number = TryTextToUInt64(text);
    return number ? Variant::OfInt(varUInt64, static_cast<int64_t>(*number)) : fDefVal;
  }
  case cpFloat: {
    auto number = TryTextToFloat(text);
    return number ? Variant(*number) : fDefVal;
  }
  case cpStr:
    return Variant(text);
  case cpUStr:
    return Variant(DecodeBase64Line(text));
  case cpDynArr:
  case cpExData:
    return ArrayValue(DecodeTypedList(DecodeBase64Line(text)));
  case cpEnum: {
    const std::u16string name = LowerAscii(TrimStr(text));
    if (name.empty())
      return fDefVal;
    for (size_t i = 0; i < fEnums.size(); ++i)
      if (fEnums[i] == name)
        return Variant(static_cast<int32_t>(i));
    return fDefVal;
  }
  case cpSet: {
    const std::u16string trimmed = TrimStr(text);
    if (trimmed.empty())
      return fDefVal;
    return Variant(static_cast<int32_t>(SetFromText(trimmed)));
  }
  }
  return fDefVal;
}

std::u16string TConfigParam::IniText() const {
  switch (fType) {
  case cpBool:
    return fValue.AsBoolean() ? u"1" : u"0";
  case cpInt:
    return IntToText(fValue.AsInteger());
  case cpUint:
  case cpPlayer:
  case cpCard:
  case cpSquare:
  case cpDice:
    return UIntToText(static_cast<uint32_t>(fValue.AsInt64()));
  case cpInt64:
    return IntToText(fValue.AsInt64());
  case cpUInt64:
    return UIntToText(fValue.AsUInt64());
  case cpFloat:
    return FloatToText(fValue.AsDouble());
  case cpStr:
    return fValue.ToText();
  case cpUStr:
    return EncodeBase64Line(fValue.ToText());
  case cpDynArr:
  case cpExData:
    return EncodeBase64Line(EncodeTypedList(ArrayItems(fValue)));
  case cpEnum: {
    int64_t index = fValue.AsInt64();
    if (index < 0 || static_cast<size_t>(index) >= fEnums.size())
      throw EConfigError("List index out of bounds (" + std::to_string(index) + ")");
    return fEnums[static_cast<size_t>(index)];
  }
  case cpSet:
    return SetToText(fValue.AsInt64());
  }
  return {};
}

void TConfigParam::LoadFromIni(const TCustomIniFile& ini, std::u16string_view section,
                               std::u16string_view key, bool reloadChangedParams) {
  TConfigManager* manager = Manager();
  if (manager && !manager->LoadsFromIni(*this))
    return;
  if (fLoaded && !(reloadChangedParams && fChanged))
    return;
  const Variant remembered = fValue;
  fLoaded = true;
  Variant read = ReadIniValue(ini, section, key);
  if (SameValue(read, remembered))
    return;
  if (manager && manager->fUpdating) {
    fChangeEventLater = true;
    fNewVal = read;
    return;
  }
  fValue = read;
  fChanged = true;
  DoChanged();
}

void TConfigParam::SaveToIni(std::u16string_view section, std::u16string_view key,
                             TCustomIniFile& ini) {
  TConfigManager* manager = Manager();
  if (manager && !manager->SavesToIni(*this))
    return;
  fChanged = false;
  if (SameValue(fValue, fDefVal)) {
    ini.DeleteKey(section, key);
    return;
  }
  std::u16string text;
  try {
    text = IniText();
  } catch (const std::exception& error) {
    // A value the file cannot express (an enumeration index outside its names) keeps whatever
    // the file held, instead of failing the whole save.
    if (manager)
      manager->Log(u"Exception save " + fName + u"\r" + common::Utf8ToUtf16(error.what()));
    return;
  }
  ini.WriteString(section, key, text);
}

void TConfigSection::LoadFromIni(const TCustomIniFile& ini, std::u16string_view sectionName,
                                 bool reloadChangedParams) {
  // Handlers may add or remove parameters; walk by index over what is there.
  for (size_t i = 0; i < fParams.size(); ++i)
    fParams[i]->LoadFromIni(ini, sectionName, fParams[i]->Name(), reloadChangedParams);
}

void TConfigSection::SaveToIni(std::u16string_view sectionName, TCustomIniFile& ini) {
  for (auto& p : fParams)
    p->SaveToIni(sectionName, p->Name(), ini);
}

void TConfigManager::Load(bool reloadChangedParams) {
  const std::u16string path = IniPath();
  // A save that the program's end cut short left its temporary file; the file itself is whole.
  common::RemoveLeftTemporaries(ToFsPath(path));
  if (!FileExistsEx(path))
    return;
  auto bytes = ReadFileBytes(ToFsPath(path), MaxIniBytes);
  if (!bytes) {
    Log(u"Cannot read settings file " + path);
    return;
  }
  common::TSettingsText text = common::DecodeSettingsText(*bytes);
  if (!text.Utf8) {
    Log(u"Cannot read settings file " + path + u": " + common::Utf8ToUtf16(text.Error));
    return;
  }
  LoadFromStream(ByteStream{std::move(*text.Utf8), 0}, reloadChangedParams);
}

void TConfigManager::LoadFromStream(const ByteStream& stream, bool reloadChangedParams) {
  TMemIniFile ini;
  ini.SetText(
      std::string_view(stream.fData).substr(std::min(stream.fPosition, stream.fData.size())));
  for (size_t i = 0; i < fSections.size(); ++i)
    fSections[i]->LoadFromIni(ini, fSections[i]->Name(), reloadChangedParams);
}

bool TConfigManager::SaveToStream(ByteStream& stream) {
  TMemIniFile ini;
  ini.SetText(stream.fData);
  for (auto& section : fSections)
    section->SaveToIni(section->Name(), ini);
  const bool anyKey = ini.EraseSectionsWithoutKeys();
  stream.fData = ini.Text();
  stream.fPosition = stream.fData.size();
  return anyKey;
}

void TConfigManager::Save() {
  const fs::path path = ToFsPath(IniPath());
  std::error_code ec;
  fs::create_directories(ToFsPath(fFolder), ec);
  if (ec)
    throw EConfigError("Cannot create folder " + common::Utf16ToUtf8(fFolder) + ": " +
                       ec.message());
  ByteStream stream;
  std::optional<std::string> before;
  if (fs::exists(path, ec)) {
    before = ReadFileBytes(path, MaxIniBytes);
    if (!before)
      throw EConfigError("Cannot read " + common::PathToUtf8(path));
    // A file that is no settings text is kept as it is rather than written over with less.
    common::TSettingsText text = common::DecodeSettingsText(*before);
    if (!text.Utf8)
      throw EConfigError("Cannot read " + common::PathToUtf8(path) + ": " + text.Error);
    stream.fData = std::move(*text.Utf8);
  }
  if (!SaveToStream(stream)) {
    DeleteFileSafe(FromFsPath(path));
    return;
  }
  // Scripts save at every start whether they changed anything or not: a file that would be
  // written as it is stays untouched.
  if (before == stream.fData)
    return;
  // The shared writer's text names the path and the cause (a full disk, a locked file).
  if (const common::TWriteResult written = common::WriteFileReplacing(path, stream.fData); !written)
    throw EConfigError(written.Error);
}

} // namespace qev::client
