// The block decoder alone, in MB/s of inflated output, on the compressed
// blocks of a real archive: zlib's one inflate call against the block
// inflater the restore uses. Give the archive with ARV_BENCH_ARCHIVE (one
// volume); without it, blocks of generated text are used.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/format.h"
#include "restore/archive_cursor.h"
#include "restore/archive_format.h"
#include "restore/block_inflater.h"

namespace {

using Block = std::vector<unsigned char>;

// The payloads of every compressed block in the first volume of the archive at path.
std::vector<Block> BlocksOf(const std::string& path) {
  arv::TArchiveCursor cursor(path);
  cursor.ReadHeader();
  std::vector<Block> blocks;
  for (arv::TEntry e = cursor.NextEntry(); e.Type == arv::TEntryType::File; e = cursor.NextEntry()) {
    cursor.ReadStamp();
    cursor.ReadSection(arv::TBlockRead::Payload, [&blocks](const arv::TBlock& b) {
      if (b.Compressed && b.Type == arv::TBlockType::Data) blocks.emplace_back(b.Data, b.Data + b.Size);
      return true;
    });
  }
  return blocks;
}

std::vector<Block> GeneratedBlocks() {
  static const char* kWords[] = {"install", "the ", "file ", "archive ", "block ", "of ", "data\n", "setup ", "0x1F, "};
  std::mt19937 rng(7);
  std::vector<Block> blocks;
  for (int i = 0; i < 512; ++i) {
    std::string text;
    while (text.size() < arv::format::kMaxBlock) text += kWords[rng() % 9];
    text.resize(arv::format::kMaxBlock);
    uLongf size = compressBound(text.size());
    Block b(size);
    compress2(b.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
    b.resize(size);
    blocks.push_back(std::move(b));
  }
  return blocks;
}

const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = [] {
    const char* path = std::getenv("ARV_BENCH_ARCHIVE");
    return path && *path ? BlocksOf(path) : GeneratedBlocks();
  }();
  return blocks;
}

void BM_Zlib(benchmark::State& state) {
  std::vector<unsigned char> out(arv::format::kMaxBlock);
  std::int64_t bytes = 0;
  for (auto _ : state)
    for (const Block& b : Blocks()) {
      bool ok;
      bytes += static_cast<std::int64_t>(arv::InflateBlock(b.data(), b.size(), out.data(), ok));
    }
  state.SetBytesProcessed(bytes);
  state.counters["blocks"] = static_cast<double>(Blocks().size());
}

void BM_BlockInflater(benchmark::State& state) {
  std::vector<unsigned char> out(arv::format::kMaxBlock);
  arv::TBlockInflater inflater;
  std::int64_t bytes = 0, calls = 0;
  for (auto _ : state)
    for (const Block& b : Blocks()) {
      bool ok;
      bytes += static_cast<std::int64_t>(inflater.Inflate(b.data(), b.size(), out.data(), ok));
      ++calls;
    }
  state.SetBytesProcessed(bytes);
  state.counters["blocks"] = static_cast<double>(Blocks().size());
  state.counters["fast_share"] = calls ? static_cast<double>(inflater.FastBlocks()) / static_cast<double>(calls) : 0;
}

BENCHMARK(BM_Zlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BlockInflater)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
