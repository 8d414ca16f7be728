// The first write of fresh memory, on one thread and in parts on the shared pool, by size: where
// the two cross is where writing in parts starts to pay.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "norva/platform/fresh_memory.hpp"
#include "norva/platform/huge_pages.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::platform {
namespace {

// Fresh pages every time: the block is mapped for each write and unmapped after it. The second
// argument asks for huge pages.
void first_write(benchmark::State& state, WorkerPool& pool) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::size_t mapped = bytes + kHugePageBytes;
  for (auto _ : state) {
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    auto* data = reinterpret_cast<unsigned char*>((first + kHugePageBytes - 1) / kHugePageBytes *
                                                  kHugePageBytes);
    if (state.range(1) != 0) advise_huge_pages(data, bytes);
    write_fresh(
        bytes, 1,
        [data](std::size_t begin, std::size_t end) { std::memset(data + begin, 0xff, end - begin); },
        &pool);
    benchmark::DoNotOptimize(data);
    munmap(block, mapped);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void fresh_write_one_thread(benchmark::State& state) {
  static WorkerPool alone(1);
  first_write(state, alone);
}
void fresh_write_in_parts(benchmark::State& state) { first_write(state, shared_worker_pool()); }

BENCHMARK(fresh_write_one_thread)
    ->ArgsProduct({{1, 2, 4, 8, 16, 64, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fresh_write_in_parts)
    ->ArgsProduct({{1, 2, 4, 8, 16, 64, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::platform
