// The fuzz input as a stream of choices: each byte picks one of a number of statements or
// arguments; once the input is used up every pick is the first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qev::ext::fuzzing {

class TReader {
public:
  TReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  bool More() const { return fAt < fSize; }
  std::size_t Pick(std::size_t count) { return More() ? fData[fAt++] % count : 0; }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fAt = 0;
};

} // namespace qev::ext::fuzzing
