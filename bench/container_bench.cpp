// bench/container_bench.cpp: the compressor and decompressor against zlib at level 9 and against
// the plain search, over the same inputs in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "container/fast_compressor.h"
#include "corpora.h"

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

void BM_KzdCompress(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  std::vector<std::uint8_t> data;
  for (auto _ : state) {
    for (const Bytes& in : inputs) {
      kz::compress_fast(in, data, nullptr);
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
}

void BM_Zlib9Compress(benchmark::State& state, const std::string& name) {
  const std::vector<Bytes> inputs = inputs_for(name);
  Deflater deflater;
  Bytes out;
  for (auto _ : state) {
    for (const Bytes& in : inputs) {
      deflater.compress(in, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(inputs)));
  Bytes back(inputs.back().size());
  uLongf back_len = back.size();
  require(uncompress(back.data(), &back_len, out.data(), out.size()) == Z_OK && back == inputs.back(), state,
          "zlib round trip");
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

void register_all() {
  std::vector<std::string> names = {"levels"};
  for (const auto& c : kz::bench::large_corpora()) names.push_back(c.name);
  for (const std::string& name : names) {
    benchmark::RegisterBenchmark(("BM_KzdCompress/" + name).c_str(), BM_KzdCompress, name)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_Zlib9Compress/" + name).c_str(), BM_Zlib9Compress, name)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_ZlibInflate/" + name).c_str(), BM_ZlibInflate, name)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
