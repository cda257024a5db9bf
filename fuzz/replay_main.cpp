// Stands in for libFuzzer's main where it is not linked: runs the fuzz target
// once on every file named, or in a folder named, each from a heap block of
// exactly its size. Fails when an input cannot be read or none was given, so
// an empty corpus cannot pass.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size);

namespace {

bool ReplayFile(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::string Bytes;
  if (In)
    Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  if (!In.is_open() || In.bad()) {
    std::printf("cannot read %s\n", Path.string().c_str());
    return false;
  }
  std::unique_ptr<std::uint8_t[]> Copy(new std::uint8_t[Bytes.size()]);
  if (!Bytes.empty())
    std::memcpy(Copy.get(), Bytes.data(), Bytes.size());
  LLVMFuzzerTestOneInput(Copy.get(), Bytes.size());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::filesystem::path> Inputs;
  for (int I = 1; I < argc; I++) {
    std::error_code Error;
    if (std::filesystem::is_directory(argv[I], Error)) {
      for (const auto &Entry : std::filesystem::directory_iterator(argv[I], Error))
        if (Entry.is_regular_file())
          Inputs.push_back(Entry.path());
    } else {
      Inputs.emplace_back(argv[I]);
    }
    if (Error) {
      std::printf("cannot list %s\n", argv[I]);
      return 1;
    }
  }
  std::sort(Inputs.begin(), Inputs.end());
  for (const auto &Path : Inputs)
    if (!ReplayFile(Path))
      return 1;
  std::printf("replayed %zu inputs\n", Inputs.size());
  return Inputs.empty() ? 1 : 0;
}
