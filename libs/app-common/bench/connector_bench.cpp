// The remote round trip users feel, against a loopback Apache over HTTPS: saving and reopening a
// large workbook through the connector commands, and reading a large folder listing.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "../tests/servers.hpp"
#include "norva/common/connector_commands.hpp"
#include "norva/common/webdav.hpp"
#include "norva/platform/base64.hpp"

namespace norva::common {
namespace {

// On Linux ru_maxrss is the process's high-water mark in KiB. It does not fall when memory is
// freed, so callers compare two readings.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_WriteThenRead50MB(benchmark::State& state) {
  // Static, so the server starts on the first run of this function and is reused if the library
  // runs it again.
  static auto apache = std::make_unique<testing::Apache>();
  constexpr std::size_t kBytes = 50u << 20;
  std::string content(kBytes, '\0');
  // Fills the file with varied bytes that are the same on each run: index 0 gives 0, and index 1
  // gives 2654435761 >> 13 = 324027, whose low byte is 0xBB.
  for (std::size_t i = 0; i < kBytes; ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string base64 = platform::base64_encode(platform::as_bytes(content));
  content.clear();
  // clear() alone keeps the capacity; this asks for the 50 MiB to be given back before the round
  // trips start.
  content.shrink_to_fit();
  ConnectorState connectors;
  connectors.client_options.ca_file = apache->ca_file();
  const ConnectorTarget target{apache->https_url(), "",
                               BasicAuth{testing::Apache::kUser, testing::Apache::kPassword},
                               false};
  // The page's base64 text is the caller's; what counts is what the round trip adds to it.
  const long baseline = peak_rss_kib();
  using Clock = std::chrono::steady_clock;
  double write_ms = 0;
  double read_ms = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto written = connector_write(connectors, target, "big.xlsx", base64, std::nullopt, false);
    if (!written) state.SkipWithError(written.error().message.c_str());
    const auto between = Clock::now();
    auto read = connector_read(connectors, target, "big.xlsx");
    if (!read) state.SkipWithError(read.error().message.c_str());
    benchmark::DoNotOptimize(read);
    write_ms += std::chrono::duration<double, std::milli>(between - start).count();
    read_ms += std::chrono::duration<double, std::milli>(Clock::now() - between).count();
  }
  // Totals are divided by the iterations, so both counters are averages for one write and one
  // read.
  state.counters["write_ms"] = write_ms / static_cast<double>(state.iterations());
  state.counters["read_ms"] = read_ms / static_cast<double>(state.iterations());
  state.counters["file_mb"] = static_cast<double>(kBytes) / (1 << 20);
  // KiB are turned into bytes and divided by the file size: a rise of 102400 KiB over the 50 MiB
  // file gives 2.0.
  state.counters["peak_added_over_file"] =
      static_cast<double>(peak_rss_kib() - baseline) * 1024.0 / static_cast<double>(kBytes);
  // Times two because the content goes up and comes back; the longer base64 text is not what is
  // counted.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBytes);
}
BENCHMARK(BM_WriteThenRead50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reply is built before the timed loop, so the time covers parsing and turning responses into
// entries. The hrefs lie below the folder passed to entries_from_responses.
void BM_ParseMultistatus10k(benchmark::State& state) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">";
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    text += "<D:response><D:href>/dav/Team%20Docs/Report%20" + n +
            ".xlsx</D:href><D:propstat><D:prop><D:displayname>Report " + n +
            ".xlsx</D:displayname><D:resourcetype/><D:getcontentlength>" + n +
            "</D:getcontentlength><D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT"
            "</D:getlastmodified><D:getetag>\"" + n +
            "-5f2a\"</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
            "</D:response>";
  }
  text += "</D:multistatus>";
  for (auto _ : state) {
    auto responses = parse_multistatus(text);
    auto entries = entries_from_responses(*responses, "/dav/Team%20Docs", "/");
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = 10000;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMultistatus10k)->Unit(benchmark::kMillisecond);

// Encoding turns 3 bytes into 4 characters, so 52428800 bytes become 69905068 characters. The
// throughput counts the content once for each encode and decode pair.
void BM_Base64RoundTrip50MB(benchmark::State& state) {
  const std::string content(50u << 20, 'x');
  for (auto _ : state) {
    std::string text = platform::base64_encode(platform::as_bytes(content));
    auto bytes = platform::base64_decode(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_Base64RoundTrip50MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::common
