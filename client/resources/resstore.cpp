// The built-in resource table behind a hashed index, and the seam through which tests install
// fixture stores.
#include "client/resources/resstore.h"

#include <string>
#include <unordered_map>

namespace qev::client {

namespace {

// Finds resources by name, either in an index built once from the generated table or in a store
// installed over it. FindResource goes through Resources(), which prefers the installed store,
// while FindBuiltInResource bypasses it. An override object swaps the shared pointer and restores
// it when destroyed.
std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

class TEmbeddedStore final : public TResourceStore {
public:
  TEmbeddedStore() {
    // Names are indexed as spelled but looked up in upper case, so table names must be upper case
    // to be found. For a duplicate name, emplace keeps the first entry.
    for (const TEmbeddedResource* r = EmbeddedResourceTable; r->Name; ++r)
      fIndex.emplace(r->Name, r->Bytes);
  }
  std::optional<std::string_view> Find(std::string_view name) const override {
    auto it = fIndex.find(UpperName(name));
    if (it == fIndex.end())
      return std::nullopt;
    return it->second;
  }

private:
  std::unordered_map<std::string, std::string_view> fIndex;
};

const TResourceStore& EmbeddedStore() {
  static const TEmbeddedStore store;
  return store;
}

const TResourceStore* gInstalledStore = nullptr;

} // namespace

const TResourceStore& Resources() {
  return gInstalledStore ? *gInstalledStore : EmbeddedStore();
}

std::optional<std::string_view> FindResource(std::string_view name) {
  return Resources().Find(name);
}

std::optional<std::string_view> FindBuiltInResource(std::string_view name) {
  return EmbeddedStore().Find(name);
}

TResourceStoreOverride::TResourceStoreOverride(const TResourceStore& store)
    : fPrevious(gInstalledStore) {
  gInstalledStore = &store;
}

TResourceStoreOverride::~TResourceStoreOverride() {
  // Nested overrides must end in reverse order, as each restores the pointer it found.
  gInstalledStore = fPrevious;
}

} // namespace qev::client
