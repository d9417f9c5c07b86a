// Binding REAPER's functions by name into ReaperApi.
#include "extension/host/reapersdk.h"

#include <cstring>

namespace qev::ext {

// Looks up each listed REAPER function by name through the host's GetFunc and stores the pointer
// in this shared table. One macro list expands into an array of bindings, which is then split into
// required and optional lookup orders. ImportReaperApi walks the required order first and touches
// the optional one only if nothing was missing. The GUID helpers read the same table and fall back
// to an empty result while their function is unbound.
TReaperApi ReaperApi;

namespace {

constexpr const char* RequiredMessage = "Requires REAPER version no less than 6.12!";
constexpr const char* RequiredCaption = "REAPER Qev";

// Ties a lookup name to a captureless lambda that casts the untyped pointer back to the field's
// own type.
struct FieldBinding {
  const char* name;
  void (*store)(TReaperApi& api, void* function);
  bool optional;
};

// Name and field come from one token, so the string looked up cannot drift from the member it
// fills.
#define QEV_BIND_FIELD(name, optional)                                                             \
  FieldBinding{#name,                                                                              \
               [](TReaperApi& api, void* function) {                                               \
                 api.name = reinterpret_cast<decltype(api.name)>(function);                        \
               },                                                                                  \
               optional},
#define QEV_BIND_REQUIRED(name) QEV_BIND_FIELD(name, false)
// The signature is dropped here because decltype takes it from the field.
#define QEV_BIND_TYPED(name, result, parameters) QEV_BIND_FIELD(name, false)
#define QEV_BIND_OPTIONAL(name) QEV_BIND_FIELD(name, true)

// In field order.
constexpr FieldBinding Fields[] = {
    QEV_REAPER_FUNCTIONS(QEV_BIND_REQUIRED, QEV_BIND_TYPED, QEV_BIND_OPTIONAL)};

#undef QEV_BIND_FIELD
#undef QEV_BIND_REQUIRED
#undef QEV_BIND_TYPED
#undef QEV_BIND_OPTIONAL

static_assert(std::size(Fields) == ReaperRequiredCount + ReaperOptionalCount);

// The binding order: field order, except that LocalizeString comes right after ViewPrefs.
template <bool Optional, std::size_t N> std::array<const FieldBinding*, N> BindingOrder() {
  std::array<const FieldBinding*, N> order{};
  const FieldBinding* localize = nullptr;
  for (const FieldBinding& field : Fields) {
    if (std::strcmp(field.name, "LocalizeString") == 0) {
      localize = &field;
    }
  }
  std::size_t next = 0;
  for (const FieldBinding& field : Fields) {
    // LocalizeString is skipped at its own position so it is not entered twice: ViewPrefs,
    // DeleteTakeMarker, ..., LocalizeString becomes ViewPrefs, LocalizeString, DeleteTakeMarker. N
    // must equal the number of fields of the chosen kind, or slots stay null or overflow.
    if (field.optional != Optional || &field == localize) {
      continue;
    }
    order[next++] = &field;
    if (std::strcmp(field.name, "ViewPrefs") == 0 && !Optional) {
      order[next++] = localize;
    }
  }
  return order;
}

const std::array<const FieldBinding*, ReaperRequiredCount>& RequiredBindings() {
  static const auto order = BindingOrder<false, ReaperRequiredCount>();
  return order;
}

const std::array<const FieldBinding*, ReaperOptionalCount>& OptionalBindings() {
  static const auto order = BindingOrder<true, ReaperOptionalCount>();
  return order;
}

template <std::size_t N>
std::array<const char*, N> NamesOf(const std::array<const FieldBinding*, N>& bindings) {
  std::array<const char*, N> names{};
  for (std::size_t i = 0; i < N; ++i) {
    names[i] = bindings[i]->name;
  }
  return names;
}

} // namespace

const std::array<const char*, ReaperRequiredCount>& RequiredReaperFunctions() {
  static const auto names = NamesOf(RequiredBindings());
  return names;
}

const std::array<const char*, ReaperOptionalCount>& OptionalReaperFunctions() {
  static const auto names = NamesOf(OptionalBindings());
  return names;
}

// Gives the position in field order, not lookup order, so LocalizeString yields
// ReaperRequiredCount - 1. Unknown names yield -1.
int ReaperApiFieldIndex(std::string_view name) {
  for (std::size_t i = 0; i < std::size(Fields); ++i) {
    if (name == Fields[i].name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Only ever clears allFound, so one flag can gather misses over many calls; the caller starts it
// at true.
void* GetReaperFunc(const TReaperPluginInfo& rec, const char* name, bool& allFound) {
  void* function = rec.GetFunc != nullptr ? rec.GetFunc(name) : nullptr;
  if (function == nullptr) {
    allFound = false;
  }
  return function;
}

bool ImportReaperApi(const TReaperPluginInfo* rec) {
  // A record without a lookup function binds nothing: every required function counts as missing.
  const TReaperPluginInfo noRecord{0, nullptr, nullptr, nullptr};
  const TReaperPluginInfo& source = rec != nullptr ? *rec : noRecord;
  bool allFound = true;
  // Carries on after a miss: ShowMessageBox comes late in the order and is needed to report the
  // failure. Missing functions are stored as null.
  for (const FieldBinding* field : RequiredBindings()) {
    field->store(ReaperApi, GetReaperFunc(source, field->name, allFound));
  }
  if (allFound) {
    for (const FieldBinding* field : OptionalBindings()) {
      // A miss here also clears allFound, but the result is already decided; callers must test
      // optional fields for null.
      field->store(ReaperApi, GetReaperFunc(source, field->name, allFound));
    }
    return true;
  }
  // The message box is itself one of the functions looked up: when it is missing too, refusing
  // silently is all that is left.
  if (ReaperApi.ShowMessageBox != nullptr) {
    ReaperApi.ShowMessageBox(RequiredMessage, RequiredCaption, 0);
  }
  return false;
}

std::string GuidToString(const TGUID& guid) {
  if (ReaperApi.guidToString == nullptr) {
    return {};
  }
  char buffer[65] = {};
  ReaperApi.guidToString(&guid, buffer);
  buffer[sizeof(buffer) - 1] = '\0';
  std::string_view text(buffer);
  // The unsigned cast keeps bytes from 0x80 up from counting as negative and being trimmed as
  // blanks.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// Returns a reference to one static value that the next call overwrites, so copy it to keep it. It
// is zeroed first, so an unbound converter gives an all-zero GUID, not the previous one.
TGUID& StringToGuid(const std::string& text) {
  static TGUID guid;
  guid = TGUID{};
  if (ReaperApi.stringToGuid != nullptr) {
    ReaperApi.stringToGuid(text.c_str(), &guid);
  }
  return guid;
}

} // namespace qev::ext
