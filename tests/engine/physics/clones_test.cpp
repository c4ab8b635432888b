// The weak form's product is built twice, for processors with AVX2 and for the rest, and the
// processor picks one when the library loads. Here both versions that the engine library holds are
// found by name in its symbol table and called directly, whatever this processor would pick.

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include "engine/physics/smallsparsematrix.h"

namespace zem {
namespace {

/// addRows<N> as the compiler lays out a member function: the object comes first.
template <std::size_t N>
using AddRows = void (*)(SmallSparseMatrix*, const SmallSparseMatrix&,
                         std::span<const std::array<int, N>>,
                         std::span<const std::array<double, N>>);

/// The functions of the loaded library whose file is named `library`, by their names in its symbol
/// table, at their addresses in this process.
class SymbolTable {
public:
  explicit SymbolTable(const std::string& library) {
    struct Search {
      std::string suffix, path;
      ElfW(Addr) bias = 0;
    } search{"/" + library, "", 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          auto& search = *static_cast<Search*>(data);
          const std::string path = info->dlpi_name;
          if (!path.ends_with(search.suffix)) return 0;
          search.path = path, search.bias = info->dlpi_addr;
          return 1;
        },
        &search);
    bias_ = search.bias;
    std::ifstream file(search.path, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(file), {});
    if (image_.size() < sizeof(Elf64_Ehdr)) return;
    const auto& header = at<Elf64_Ehdr>(0);
    for (int s = 0; s < header.e_shnum; ++s) {
      const auto& symbols = at<Elf64_Shdr>(header.e_shoff + s * header.e_shentsize);
      if (symbols.sh_type != SHT_SYMTAB) continue;
      const auto& names = at<Elf64_Shdr>(header.e_shoff + symbols.sh_link * header.e_shentsize);
      for (std::size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
        const auto& symbol = at<Elf64_Sym>(symbols.sh_offset + k * sizeof(Elf64_Sym));
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0) continue;
        functions_.push_back({&image_[names.sh_offset + symbol.st_name], symbol.st_value});
      }
    }
  }

  /// The address of the one function whose name begins with `prefix` and ends with `suffix`, or
  /// null if there is none or more than one.
  const void* find(const std::string& prefix, const std::string& suffix) const {
    const void* found = nullptr;
    for (const auto& [name, value] : functions_) {
      const std::size_t length = std::strlen(name);
      if (length < prefix.size() + suffix.size() ||
          std::strncmp(name, prefix.data(), prefix.size()) ||
          std::strcmp(name + length - suffix.size(), suffix.data())) {
        continue;
      }
      if (found) return nullptr;
      found = reinterpret_cast<const void*>(bias_ + value);
    }
    return found;
  }

private:
  template <class T>
  const T& at(std::size_t offset) const {
    return *reinterpret_cast<const T*>(image_.data() + offset);
  }

  std::vector<char> image_;
  ElfW(Addr) bias_ = 0;
  std::vector<std::pair<const char*, ElfW(Addr)>> functions_;
};

/// The product of both versions on random rows, some unmarked, for a node count, a component count
/// and a width: values and marks must agree to the bit.
template <std::size_t N>
void expectTheSameBits(AddRows<N> plain, AddRows<N> avx2, int nodes, int components, int cols,
                       std::mt19937& random) {
  SCOPED_TRACE(testing::Message() << N << " factors, " << nodes << " nodes, " << components
                                  << " components, " << cols << " columns");
  const int rows = components * static_cast<int>(N) + 1;
  SmallSparseMatrix source(rows, cols);
  std::uniform_real_distribution<double> number(-3, 3);
  for (int i = 0; i < rows; ++i) {
    if (i % 4 == 3) continue;  // a row with no marks
    for (int j = 0; j < cols; ++j) {
      if (random() % 3 != 0) source(i, j) = number(random);
    }
  }
  std::vector<std::array<int, N>> sources(components);
  for (auto& rowsOfComponent : sources) {
    for (int& row : rowsOfComponent) row = static_cast<int>(random() % rows);
  }
  std::vector<std::array<double, N>> factors(nodes);
  for (auto& factorsOfNode : factors) {
    for (double& factor : factorsOfNode) factor = number(random);
  }

  // Both add to the same values already there, as assembly does.
  SmallSparseMatrix fromPlain(nodes * components, cols);
  fromPlain(0, cols - 1) = 0.1;
  SmallSparseMatrix fromAvx2 = fromPlain;
  plain(&fromPlain, source, sources, factors);
  avx2(&fromAvx2, source, sources, factors);
  ASSERT_EQ(fromPlain.values().size(), fromAvx2.values().size());
  EXPECT_EQ(std::memcmp(fromPlain.values().data(), fromAvx2.values().data(),
                        fromPlain.values().size_bytes()),
            0);
  for (int i = 0; i < fromPlain.rows(); ++i) {
    for (int j = 0; j < cols; ++j) ASSERT_EQ(fromPlain.nonzero(i, j), fromAvx2.nonzero(i, j));
  }
}

template <std::size_t N>
void expectTheSameBitsInEveryShape(const SymbolTable& engine) {
  const std::string name = "_ZN3zem17SmallSparseMatrix7addRowsILm" + std::to_string(N) + "EE";
  const auto plain = reinterpret_cast<AddRows<N>>(engine.find(name, ".default"));
  const auto avx2 = reinterpret_cast<AddRows<N>>(engine.find(name, ".avx2"));
  ASSERT_TRUE(plain && avx2) << "no single pair of versions of " << name;
  std::mt19937 random(N);
  // Odd and even node counts, since nodes go in pairs; widths around the vector lengths and the
  // 64 columns of a word of marks.
  for (const int nodes : {1, 4, 10}) {
    for (const int components : {1, 3}) {
      for (const int cols : {1, 3, 7, 30, 64, 65, 130}) {
        expectTheSameBits<N>(plain, avx2, nodes, components, cols, random);
      }
    }
  }
}

TEST(SmallSparseMatrix, TheAVX2VersionOfTheWeakFormsProductGivesTheBitsOfTheOther) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "built under ThreadSanitizer, the library holds one version";
#else
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has no AVX2";
  const SymbolTable engine("libzem3dengine.so");
  expectTheSameBitsInEveryShape<1>(engine);
  expectTheSameBitsInEveryShape<3>(engine);
#endif
}

}  // namespace
}  // namespace zem
