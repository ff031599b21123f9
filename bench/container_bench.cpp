// bench/container_bench.cpp: the compressor and decompressor against zlib at level 9 and against
// the plain search, over the same inputs in the same run; and a DAT file of 250, 500 and 1,000
// sections filled and read back, whose time per section stays flat when appends keep a running
// end and reads walk the file once, and grows with the count when every section is found by index.
#include <benchmark/benchmark.h>
#include <zlib.h>
#if KZ_BENCH_ZSTD
#include <zstd.h>
#endif
#if KZ_BENCH_LZ4
#include <lz4.h>
#include <lz4hc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "corpora.h"
#include "kz/container/compressor.h"
#include "kz/container/decompressor.h"
#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/virtual_files.h"
#include "kz/startup.h"

namespace {

using kz::bench::Bytes;

const std::vector<Bytes>& levels() {
  static const std::vector<Bytes> files = kz::bench::level_files(1000);
  return files;
}

const Bytes& large(const std::string& name) {
  static const std::vector<kz::bench::Corpus> corpora = kz::bench::large_corpora();
  for (const auto& c : corpora) {
    if (c.name == name) return c.bytes;
  }
  throw std::invalid_argument(name);
}

std::size_t total_bytes(const std::vector<Bytes>& inputs) {
  std::size_t n = 0;
  for (const Bytes& b : inputs) n += b.size();
  return n;
}

void require(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// zlib's state made once, reset per input (compress2 would allocate it on every call).
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&zs_, 9) != Z_OK) throw std::runtime_error("deflateInit");
  }
  ~Deflater() { deflateEnd(&zs_); }
  void compress(const Bytes& in, Bytes& out) {
    deflateReset(&zs_);
    out.resize(deflateBound(&zs_, in.size()));
    zs_.next_in = const_cast<Bytef*>(in.data());
    zs_.avail_in = static_cast<uInt>(in.size());
    zs_.next_out = out.data();
    zs_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs_.total_out);
  }

 private:
  z_stream zs_{};
};

class Inflater {
 public:
  Inflater() {
    if (inflateInit(&zs_) != Z_OK) throw std::runtime_error("inflateInit");
  }
  ~Inflater() { inflateEnd(&zs_); }
  void decompress(const Bytes& in, Bytes& out) {
    inflateReset(&zs_);
    zs_.next_in = const_cast<Bytef*>(in.data());
    zs_.avail_in = static_cast<uInt>(in.size());
    zs_.next_out = out.data();
    zs_.avail_out = static_cast<uInt>(out.size());
    if (inflate(&zs_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("inflate");
  }

 private:
  z_stream zs_{};
};

std::vector<Bytes> inputs_for(const std::string& name) {
  if (name == "levels") return levels();
  return {large(name)};
}

// KZD_COMPRESS consumes its input, so each call starts from a copy (zlib reads its input too).
void BM_KzdCompress(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  kz::ByteArray data;
  kz::BitArray bits;
  KZD_SECTIONHEADER header{};
  std::size_t packed = 0;  // whole sections, headers included
  for (auto _ : state) {
    packed = 0;
    for (const Bytes& in : inputs) {
      data.vec().assign(in.begin(), in.end());
      KZD_COMPRESS(data, bits, header);
      packed += header.SECTIONSIZE;
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  state.counters["packed"] = static_cast<double>(packed);
  kz::ByteArray plain(inputs.back()), plain_bits;
  KZD_SECTIONHEADER plain_header{};
  kz::compress_plain(plain, plain_bits, plain_header);
  require(data == plain && header == plain_header, state, "differs from the plain search");
}

void BM_PlainCompress(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  kz::ByteArray data;
  kz::BitArray bits;
  KZD_SECTIONHEADER header{};
  for (auto _ : state) {
    for (const Bytes& in : inputs) {
      data.vec().assign(in.begin(), in.end());
      kz::compress_plain(data, bits, header);
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  kz::ByteArray fast(inputs.back()), fast_bits;
  KZD_SECTIONHEADER fast_header{};
  KZD_COMPRESS(fast, fast_bits, fast_header);
  require(data == fast && header == fast_header, state, "differs from KZD_COMPRESS");
}

void BM_Zlib9Compress(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  Deflater deflater;
  Bytes out;
  std::size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Bytes& in : inputs) {
      deflater.compress(in, out);
      packed += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  state.counters["packed"] = static_cast<double>(packed);
  Bytes back(inputs.back().size());
  uLongf back_len = back.size();
  require(uncompress(back.data(), &back_len, out.data(), out.size()) == Z_OK && back == inputs.back(), state,
          "zlib round trip");
}

// Other codecs on the same inputs: a state made once and reused, as zlib's is.
#if KZ_BENCH_ZSTD
class Zstd {
 public:
  explicit Zstd(int level) : level_(level) {}
  ~Zstd() {
    ZSTD_freeCCtx(c_);
    ZSTD_freeDCtx(d_);
  }
  Zstd(const Zstd&) = delete;
  Zstd& operator=(const Zstd&) = delete;
  void compress(const Bytes& in, Bytes& out) {
    out.resize(ZSTD_compressBound(in.size()));
    const std::size_t n = ZSTD_compressCCtx(c_, out.data(), out.size(), in.data(), in.size(), level_);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd compress");
    out.resize(n);
  }
  void decompress(const Bytes& in, Bytes& out) {
    const std::size_t n = ZSTD_decompressDCtx(d_, out.data(), out.size(), in.data(), in.size());
    if (ZSTD_isError(n) || n != out.size()) throw std::runtime_error("zstd decompress");
  }

 private:
  int level_;
  ZSTD_CCtx* c_ = ZSTD_createCCtx();
  ZSTD_DCtx* d_ = ZSTD_createDCtx();
};
#endif

#if KZ_BENCH_LZ4
// LZ4 (level 0 below) or LZ4HC at the given level.
class Lz4 {
 public:
  explicit Lz4(int level) : level_(level), state_(level == 0 ? LZ4_sizeofState() : LZ4_sizeofStateHC()) {}
  void compress(const Bytes& in, Bytes& out) {
    out.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
    const auto* from = reinterpret_cast<const char*>(in.data());
    auto* to = reinterpret_cast<char*>(out.data());
    const int n = level_ == 0
                      ? LZ4_compress_fast_extState(state_.data(), from, to, static_cast<int>(in.size()),
                                                   static_cast<int>(out.size()), 1)
                      : LZ4_compress_HC_extStateHC(state_.data(), from, to, static_cast<int>(in.size()),
                                                   static_cast<int>(out.size()), level_);
    if (n <= 0) throw std::runtime_error("lz4 compress");
    out.resize(static_cast<std::size_t>(n));
  }
  void decompress(const Bytes& in, Bytes& out) {
    const int n =
        LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                            static_cast<int>(in.size()), static_cast<int>(out.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) throw std::runtime_error("lz4 decompress");
  }

 private:
  int level_;
  std::vector<char> state_;
};
#endif

// Compression by another codec; the bytes it writes per pass are reported as `packed`.
template <typename Codec>
void BM_OtherCompress(benchmark::State& state, const std::string& name, int level) {
  const std::vector<Bytes> inputs = inputs_for(name);
  Codec codec(level);
  Bytes out;
  std::size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const Bytes& in : inputs) {
      codec.compress(in, out);
      packed += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  state.counters["packed"] = static_cast<double>(packed);
  Bytes back(inputs.back().size());
  codec.decompress(out, back);
  require(back == inputs.back(), state, "round trip");
}

template <typename Codec>
void BM_OtherDecompress(benchmark::State& state, const std::string& name, int level) {
  const std::vector<Bytes> inputs = inputs_for(name);
  Codec codec(level);
  std::vector<Bytes> packed(inputs.size());
  for (std::size_t k = 0; k < inputs.size(); ++k) codec.compress(inputs[k], packed[k]);
  Bytes out;
  for (auto _ : state) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      out.resize(inputs[k].size());
      codec.decompress(packed[k], out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  require(out == inputs.back(), state, "decompressed bytes differ");
}

// The sections of the inputs in DAT virtual files, at most 250 to a file as the pack builder
// writes them, and where each starts.
struct Sections {
  std::vector<std::pair<float, float>> where;  // file, position

  explicit Sections(const std::vector<Bytes>& inputs) {
    float file = -1;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      if (k % 250 == 0) file = KZC_NEW_FILE("bench" + std::to_string(k / 250) + ".dat");
      const float position = static_cast<float>(KZC_FILES[static_cast<long>(file)].FLEN);
      kz::ByteArray data(inputs[k]);
      KZD_ENCODE_SECTION(file, KZD_SECTION_COUNT(file), data, 0);
      where.emplace_back(file, position);
    }
  }
  ~Sections() {
    for (float f = 0; f < 8; ++f) KZC_CLOSE_FILE(f);
  }
};

// The decoder given where its section starts: KZD_DECODE_SECTION first walks the headers from the
// start of the file to find it, which for the 250th section of a file is 249 headers.
void BM_KzdDecode(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  const Sections sections(inputs);
  kz::ByteArray out;
  for (auto _ : state) {
    for (const auto& [file, position] : sections.where) {
      kz::decode_section_at(file, position, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  require(out.vec() == inputs.back(), state, "decoded bytes differ");
}

void BM_ZlibInflate(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  std::vector<Bytes> packed(inputs.size());
  Deflater deflater;
  for (std::size_t k = 0; k < inputs.size(); ++k) deflater.compress(inputs[k], packed[k]);
  Inflater inflater;
  Bytes out(inputs.front().size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      out.resize(inputs[k].size());
      inflater.decompress(packed[k], out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  require(out == inputs.back(), state, "inflate result");
}

// Small level-like inputs, so that 1,000 of their sections fit in one virtual file.
const std::vector<Bytes>& small_levels() {
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> all = kz::bench::level_files(1000);
    for (Bytes& b : all) b.resize(160);
    return all;
  }();
  return files;
}

void close_held(float& k) {
  if (k != -1) KZC_CLOSE_FILE(k);
  k = -1;
}

// Time per section, next to the time per iteration.
void per_section(benchmark::State& state, long sections) {
  state.counters["per_section"] =
      benchmark::Counter(static_cast<double>(sections),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A DAT file of `n` sections filled one after the other, as the pack builder fills one: each input
// is put into a virtual file of its own and appended. `by_index` finds the place of each new section
// by its index (KZD_ENCODE_FILE at the count, a walk from position 0 each time); otherwise the end
// is kept (kz::append_file_section). Returns the DAT file's handle.
float fill_dat(long n, bool by_index) {
  const float dat = KZC_NEW_FILE("grow.dat");
  float end = 0;
  for (long k = 0; k < n; ++k) {
    const float source = KZC_NEW_FILE("level.lvl");
    KZC_PUT_ARRAY(source, 0, kz::ByteArray(small_levels()[static_cast<std::size_t>(k)]));
    if (by_index) {
      KZD_ENCODE_FILE(dat, static_cast<float>(k), source, 0);
    } else {
      kz::append_file_section(dat, end, source);
    }
    KZC_CLOSE_FILE(source);
  }
  return dat;
}

void BM_AppendSections(benchmark::State& state, bool by_index) {
  const long n = state.range(0);
  float dat = -1;
  for (auto _ : state) {
    close_held(dat);
    dat = fill_dat(n, by_index);
  }
  per_section(state, n);
  const kz::SectionWalk walk = kz::walk_sections(dat);
  require(walk.fault == kz::LayoutFault::none && static_cast<long>(walk.sections.size()) == n, state,
          "the DAT file is not n sound sections");
  close_held(dat);
}

// Every section of a DAT file of `n` extracted to a virtual file of its own, as dattool extract
// does: found by one walk (kz::walk_sections, kz::extract_section_at), or each by its index
// (KZD_EXTRACT_SECTION, which walks from position 0 to find it).
void BM_ExtractSections(benchmark::State& state, bool by_index) {
  const long n = state.range(0);
  const float dat = fill_dat(n, false);
  float last = -1;
  for (auto _ : state) {
    if (by_index) {
      for (long k = 0; k < n; ++k) {
        close_held(last);
        last = KZD_EXTRACT_SECTION(dat, static_cast<float>(k));
      }
    } else {
      const kz::SectionWalk walk = kz::walk_sections(dat);
      for (const kz::SectionPlace& s : walk.sections) {
        close_held(last);
        last = kz::extract_section_at(dat, static_cast<float>(s.offset));
      }
    }
  }
  per_section(state, n);
  kz::ByteArray extracted(KZC_FILES[static_cast<long>(last)].FLEN);
  KZC_GET_ARRAY(last, 0, extracted);
  require(extracted.vec() == small_levels()[static_cast<std::size_t>(n - 1)], state,
          "extracted bytes differ");
  close_held(last);
  KZC_CLOSE_FILE(dat);
}

void register_all() {
  std::vector<std::string> names = {"levels"};
  for (const auto& c : kz::bench::large_corpora()) names.push_back(c.name);
  auto add = [](const std::string& bench, void (*fn)(benchmark::State&, const std::string&),
                const std::string& name) {
    benchmark::RegisterBenchmark((bench + "/" + name).c_str(), fn, name)->Unit(benchmark::kMicrosecond);
  };
  for (const std::string& name : names) {
    add("BM_KzdCompress", BM_KzdCompress, name);
    add("BM_Zlib9Compress", BM_Zlib9Compress, name);
    if (name != "levels") add("BM_PlainCompress", BM_PlainCompress, name);  // seconds for 1,000 files
    add("BM_KzdDecode", BM_KzdDecode, name);
    add("BM_ZlibInflate", BM_ZlibInflate, name);
    auto other = [&name](const std::string& bench, void (*fn)(benchmark::State&, const std::string&, int),
                         int level) {
      benchmark::RegisterBenchmark((bench + "/" + name).c_str(), fn, name, level)
          ->Unit(benchmark::kMicrosecond);
    };
#if KZ_BENCH_ZSTD
    other("BM_Zstd1Compress", BM_OtherCompress<Zstd>, 1);
    other("BM_Zstd3Compress", BM_OtherCompress<Zstd>, 3);
    other("BM_Zstd19Compress", BM_OtherCompress<Zstd>, 19);
    other("BM_ZstdDecompress", BM_OtherDecompress<Zstd>, 19);
#endif
#if KZ_BENCH_LZ4
    other("BM_Lz4Compress", BM_OtherCompress<Lz4>, 0);
    other("BM_Lz4hcCompress", BM_OtherCompress<Lz4>, 9);
    other("BM_Lz4Decompress", BM_OtherDecompress<Lz4>, 9);
#endif
    (void)other;
  }
  auto growth = [](const char* bench, void (*fn)(benchmark::State&, bool), bool by_index) {
    benchmark::RegisterBenchmark(bench, fn, by_index)
        ->Arg(250)
        ->Arg(500)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond);
  };
  growth("BM_AppendSections/running_end", BM_AppendSections, false);
  growth("BM_AppendSections/by_index", BM_AppendSections, true);
  growth("BM_ExtractSections/one_walk", BM_ExtractSections, false);
  growth("BM_ExtractSections/by_index", BM_ExtractSections, true);
}

}  // namespace

int main(int argc, char** argv) {
  kz::reset_tables();
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
