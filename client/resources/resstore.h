// The client's built-in resources by name: language lists, tables and settings, built into the
// library from the files of client/resources. Tests put a store of their own in its place.
#pragma once

#include <optional>
#include <string_view>

namespace qev::client {

// One entry of the table that the build generates; the last entry has no name.
struct TEmbeddedResource {
  const char* Name;
  std::string_view Bytes;
};
extern const TEmbeddedResource EmbeddedResourceTable[];

class TResourceStore {
public:
  virtual ~TResourceStore() = default;
  // The bytes of a resource; names are compared without regard to ASCII case.
  virtual std::optional<std::string_view> Find(std::string_view name) const = 0;
};

// The store the client reads: the built-in one unless a test has installed another.
const TResourceStore& Resources();
std::optional<std::string_view> FindResource(std::string_view name);
// The built-in store's own bytes of a resource, whatever store is installed (any thread: the
// built-in store never changes).
std::optional<std::string_view> FindBuiltInResource(std::string_view name);

// Puts a store in place of the current one for the lifetime of this object (tests only; the UI
// thread alone reads resources).
class TResourceStoreOverride {
public:
  explicit TResourceStoreOverride(const TResourceStore& store);
  ~TResourceStoreOverride();
  TResourceStoreOverride(const TResourceStoreOverride&) = delete;
  TResourceStoreOverride& operator=(const TResourceStoreOverride&) = delete;

private:
  const TResourceStore* fPrevious;
};

} // namespace qev::client
