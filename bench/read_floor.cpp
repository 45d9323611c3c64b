// The cost of reading a line list the way the search reads it, and nothing
// more: the same reader, the same block size and read calls, the same cut of
// a large file into chunks (large ones first, ever smaller ones after them),
// taken in file order by the threads as they come free (threads started once, for every pass), but
// instead of checking records it only counts line feeds. No search can be
// cheaper than this on the same machine, so a search's time over this one
// says how far it is from the cost of moving the bytes.
//
//   read_floor [--passes P] [--threads T] [--one-chunk-each] [--make N [--shape S] [--order O]] FILE
//
// Prints the line feeds counted by the last pass. --threads 0 means as many as
// the search would use here; --one-chunk-each gives each thread one chunk of
// its own instead, as the search once did. --make writes FILE first, a list
// of N records of the shape and order given (realistic_line_list.h; fe2-last
// and sorted by default), so that the floor can be had for every list the
// other benchmarks read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "realistic_line_list.h"
#include "textio/record_reader.h"
#include "textio/record_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using ewdeck::textio::RecordReader;

std::size_t count_line_feeds_plain(std::string_view bytes) noexcept {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t count_line_feeds_avx2(std::string_view bytes) noexcept {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  const __m256i line_feed = _mm256_set1_epi8('\n');
  std::size_t count = 0;
  for (; end - p >= 32; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    count += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, line_feed)))));
  }
  return count + count_line_feeds_plain(std::string_view(p, static_cast<std::size_t>(end - p)));
}
#endif

std::size_t count_line_feeds(std::string_view bytes) noexcept {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return count_line_feeds_avx2(bytes);
#endif
  return count_line_feeds_plain(bytes);
}

// Line feeds from `begin` to `stop` (or the end of the file), read with the
// thread's reader, which keeps its block from chunk to chunk as the search's do.
long count_range(RecordReader& reader, std::int64_t begin, std::int64_t stop) {
  reader.restart(begin, stop);
  long count = 0;
  for (;;) {
    // The buffered records are handed out as one, except the last two: the
    // reader keeps those across a refill, as it does in a scan.
    const std::string_view unread = reader.unread();
    std::size_t cut = unread.size();
    for (int kept = 0; kept < 3 && cut > 0; ++kept) {
      const void* found = memrchr(unread.data(), '\n', cut);
      cut = found == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(found) - unread.data());
    }
    if (cut > 0) {
      count += static_cast<long>(count_line_feeds(unread.substr(0, cut + 1)));
      reader.take_record(cut);
    }
    for (;;) {
      const std::string_view rest = reader.unread();
      const void* found = std::memchr(rest.data(), '\n', rest.size());
      if (found == nullptr) break;
      reader.take_record(static_cast<std::size_t>(static_cast<const char*>(found) - rest.data()));
      ++count;
    }
    const RecordReader::Fetched fetched = reader.next();
    if (fetched.kind == RecordReader::Fetched::Kind::os_error) {
      std::fprintf(stderr, "read_floor: %s\n", std::strerror(fetched.os_error));
      std::exit(1);
    }
    if (fetched.kind == RecordReader::Fetched::Kind::end_of_file) return count;
    if (!reader.last_record_unterminated()) ++count;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 1;
  unsigned threads = 1;
  const char* path = nullptr;
  long make = 0;
  ewdeck::bench::ListShape shape = ewdeck::bench::ListShape::fe2_last;
  ewdeck::bench::ListOrder order = ewdeck::bench::ListOrder::sorted;
  bool usage = false;
  bool one_chunk_each = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--passes" && i + 1 < argc) {
      passes = std::atoi(argv[++i]);
    } else if (a == "--one-chunk-each") {
      one_chunk_each = true;
    } else if (a == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--make" && i + 1 < argc) {
      make = std::atol(argv[++i]);
      usage = usage || make < 2;
    } else if (ewdeck::bench::take_list_option(argc, argv, i, shape, order, usage)) {
    } else if (path == nullptr && !a.starts_with("--")) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (usage || path == nullptr || passes < 1) {
    std::fprintf(
        stderr,
        "usage: read_floor [--passes P] [--threads T] [--one-chunk-each] [--make N [--shape %s] [--order %s]] FILE\n",
        ewdeck::bench::shape_usage.data(), ewdeck::bench::order_usage.data());
    return 2;
  }
  if (make > 0) {
    std::FILE* list = std::fopen(path, "w");
    if (list == nullptr || !ewdeck::bench::RealisticLineList(make, shape, order).write(list) ||
        std::fclose(list) != 0) {
      std::perror(path);
      return 1;
    }
  }
  if (threads == 0) threads = ewdeck::textio::scan_threads_available();
  const int fd = open(path, O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    std::perror(path);
    return 1;
  }
  const std::int64_t size = info.st_size;
  // Threads only where the search would use them.
  if (size < ewdeck::textio::ScanOptions::default_parallel_bytes) threads = 1;
  // One thread reads the file whole, as the search does on one.
  if (threads == 1) one_chunk_each = true;

  // The threads are started once and kept for every pass, as the search
  // keeps its own from one search to the next; the passes stay apart. Each
  // pass cuts the file into the search's chunks, which the threads take in
  // file order as they come free (--one-chunk-each: one chunk a thread, each
  // thread its own, as the search did before).
  const std::vector<std::int64_t> ends =
      one_chunk_each ? std::vector<std::int64_t>{} : ewdeck::textio::scan_chunk_ends(fd, 0, size, threads);
  std::vector<long> counts(threads, 0);
  std::vector<std::atomic<std::size_t>> next_chunk(static_cast<std::size_t>(passes));
  std::barrier pass_done(static_cast<std::ptrdiff_t>(threads));
  // As the search's are, the readers are made on this thread and every
  // thread is started before any of them reads: a thread that maps memory
  // (a block, or its first allocation's arena) while the others fault in
  // their blocks holds them all up.
  std::vector<std::unique_ptr<RecordReader>> readers;
  for (unsigned t = 0; t < threads; ++t) {
    readers.push_back(std::make_unique<RecordReader>(fd, true, 0, ewdeck::textio::scan_block));
  }
  std::latch started(static_cast<std::ptrdiff_t>(threads));
  auto count_part = [&](unsigned t) {
    started.arrive_and_wait();
    RecordReader& reader = *readers[t];
    for (int pass = 0; pass < passes; ++pass) {
      long count = 0;
      if (one_chunk_each) {
        const std::int64_t begin = size / threads * t;
        const std::int64_t stop = t + 1 == threads ? RecordReader::unbounded : size / threads * (t + 1);
        count = count_range(reader, begin, stop);
      } else {
        for (;;) {
          const std::size_t i = next_chunk[static_cast<std::size_t>(pass)].fetch_add(1);
          if (i >= ends.size()) break;
          const std::int64_t begin = i == 0 ? 0 : ends[i - 1];
          count += count_range(reader, begin, i + 1 == ends.size() ? RecordReader::unbounded : ends[i]);
        }
      }
      counts[t] = count;
      pass_done.arrive_and_wait();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(count_part, t);
    count_part(0);
  }
  long count = 0;
  for (const long c : counts) count += c;
  std::printf("%ld\n", count);
  return 0;
}
