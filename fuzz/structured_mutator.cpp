// libFuzzer's custom mutator for fuzz_structured: it changes a program
// (archive_program.h) record by record, so that one mutation puts in,
// drops, copies or moves a whole entry, block or marker, or changes one of
// its arguments, instead of shifting every record after a changed byte.
// Byte mutations still run on a Blob's bytes and, now and then, on the
// whole input.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "archive_program.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace arv::fuzz::program;
using TPiece = std::vector<std::uint8_t>;

class TProgram {
 public:
  TProgram(const std::uint8_t* data, std::size_t size) {
    // A record cut short reads as if zeros followed, as the target reads it.
    for (const auto& r : Records(data, size)) {
      FPieces.emplace_back(data + r.Offset, data + r.Offset + r.Size);
      FPieces.back().resize(std::max(r.Size, kOpSize));
    }
    FPieces.front().resize(kSettingsSize);
  }

  std::size_t Ops() const { return FPieces.size() - 1; }
  TPiece& Settings() { return FPieces.front(); }
  TPiece& Op(std::size_t i) { return FPieces[i + 1]; }
  void Insert(std::size_t at, TPiece piece) {
    FPieces.insert(FPieces.begin() + 1 + static_cast<std::ptrdiff_t>(at), std::move(piece));
  }
  void Erase(std::size_t at, std::size_t count) {
    auto first = FPieces.begin() + 1 + static_cast<std::ptrdiff_t>(at);
    FPieces.erase(first, first + static_cast<std::ptrdiff_t>(count));
  }

  std::size_t Write(std::uint8_t* out, std::size_t maxSize) const {
    std::size_t size = 0;
    for (const auto& p : FPieces) {
      if (size + p.size() > maxSize) break;  // whole records only
      std::memcpy(out + size, p.data(), p.size());
      size += p.size();
    }
    return size;
  }

 private:
  std::vector<TPiece> FPieces;
};

bool IsBlob(const TPiece& op) {
  return op.size() >= kOpSize && op[0] % static_cast<int>(TOp::Count) == static_cast<int>(TOp::Blob);
}

// Keeps the record whole: a Blob carries as many bytes as its length says,
// anything else none.
void Normalize(TPiece& op, std::minstd_rand& rng) {
  op.resize(std::max(op.size(), kOpSize));
  if (!IsBlob(op)) {
    op.resize(kOpSize);
    return;
  }
  std::size_t length = (op[2] + 256u * op[3]) % (kMaxBlob + 1);
  std::size_t had = op.size() - kOpSize;
  op.resize(kOpSize + length);
  for (std::size_t i = had; i < length; ++i) op[kOpSize + i] = static_cast<std::uint8_t>(rng());
}

TPiece RandomOp(std::minstd_rand& rng) {
  TPiece op(kOpSize);
  for (auto& b : op) b = static_cast<std::uint8_t>(rng());
  if (IsBlob(op)) op[2] %= 64, op[3] = 0;  // a short blob; the byte mutations grow it
  Normalize(op, rng);
  return op;
}

std::uint8_t Nudge(std::uint8_t value, std::minstd_rand& rng) {
  switch (rng() % 3) {
    case 0: return static_cast<std::uint8_t>(value + 1);
    case 1: return static_cast<std::uint8_t>(value - 1);
    default: return static_cast<std::uint8_t>(rng());
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand rng(seed);
  if (rng() % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  TProgram program(data, size);
  std::size_t ops = program.Ops();
  auto any = [&](std::size_t n) { return n ? rng() % n : 0; };
  // Markers get a quarter of the mutations: where they lead decides whether
  // volumes are passed over, missing, or read a second time.
  switch (ops ? rng() % 16 : 4) {
    case 0: {  // a setting
      auto& setting = program.Settings()[any(kSettingsSize)];
      setting = Nudge(setting, rng);
      break;
    }
    case 1:
    case 2:
    case 3: {  // an operation's code or one of its arguments
      TPiece& op = program.Op(any(ops));
      std::size_t field = any(kOpSize);
      op[field] = Nudge(op[field], rng);
      Normalize(op, rng);
      break;
    }
    case 4:
    case 5:  // a new operation
      program.Insert(any(ops + 1), RandomOp(rng));
      break;
    case 6: {  // a few operations fewer
      std::size_t first = any(ops);
      program.Erase(first, std::min<std::size_t>(1 + any(3), ops - first));
      break;
    }
    case 7:
    case 8: {  // a run of operations once more, somewhere
      std::size_t first = any(ops), count = std::min<std::size_t>(1 + any(4), ops - first);
      std::vector<TPiece> run;
      for (std::size_t i = 0; i < count; ++i) run.push_back(program.Op(first + i));
      std::size_t at = any(ops + 1);
      for (std::size_t i = 0; i < count; ++i) program.Insert(at + i, run[i]);
      break;
    }
    case 9:  // two operations change places
      std::swap(program.Op(any(ops)), program.Op(any(ops)));
      break;
    case 10:
    case 11: {  // the bytes of a blob, or of one record
      TPiece& op = program.Op(any(ops));
      if (IsBlob(op) && op.size() > kOpSize) {
        TPiece bytes(op.begin() + kOpSize, op.end());
        bytes.resize(kMaxBlob);
        bytes.resize(LLVMFuzzerMutate(bytes.data(), op.size() - kOpSize, kMaxBlob));
        op.resize(kOpSize);
        op[2] = static_cast<std::uint8_t>(bytes.size());
        op[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
        op.insert(op.end(), bytes.begin(), bytes.end());
      } else {
        LLVMFuzzerMutate(op.data(), kOpSize, kOpSize);
        Normalize(op, rng);
      }
      break;
    }
    case 12:
    case 13: {  // a marker that leads elsewhere
      std::vector<std::size_t> markers;
      for (std::size_t i = 0; i < ops; ++i)
        if (program.Op(i)[0] % static_cast<int>(TOp::Count) == static_cast<int>(TOp::Marker)) markers.push_back(i);
      if (!markers.empty()) {
        TPiece& marker = program.Op(markers[any(markers.size())]);
        marker[1] = static_cast<std::uint8_t>(rng());
        marker[2] = static_cast<std::uint8_t>(rng());
        break;
      }
      [[fallthrough]];
    }
    default:  // a new marker: one volume more
      program.Insert(any(ops + 1), {static_cast<std::uint8_t>(TOp::Marker), static_cast<std::uint8_t>(rng()),
                                    static_cast<std::uint8_t>(rng()), 0});
      break;
  }
  return program.Write(data, maxSize);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* data1, std::size_t size1,
                                                 const std::uint8_t* data2, std::size_t size2, std::uint8_t* out,
                                                 std::size_t maxOutSize, unsigned int seed) {
  // The first program's settings and operations, with a run of the second's put in.
  std::minstd_rand rng(seed);
  TProgram first(data1, size1), second(data2, size2);
  if (second.Ops() == 0) return first.Write(out, maxOutSize);
  std::size_t from = rng() % second.Ops(), count = 1 + rng() % (second.Ops() - from);
  std::size_t at = first.Ops() ? rng() % (first.Ops() + 1) : 0;
  for (std::size_t i = 0; i < count; ++i) first.Insert(at + i, second.Op(from + i));
  return first.Write(out, maxOutSize);
}
