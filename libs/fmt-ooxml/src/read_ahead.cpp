/*
 * Reads a byte source on a background thread, so that the next bytes are often ready when the
 * consumer asks. The thread fills a ring of fixed-size pieces and read() empties them in the same
 * order. A piece's ready flag says whose turn it is, and each side waits on the shared condition
 * when the other is behind. A fault or the end is reported only after the bytes that came before
 * it.
 */
#include "norva/fmt_ooxml/read_ahead.hpp"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace norva::ooxml {

struct ReadAhead::Shared {
  struct Piece {
    std::string bytes;
    std::size_t taken = 0;
    bool ready = false;  // filled and not yet read out: the thread leaves it alone
  };

  // Called by the filling thread alone, and without the mutex held.
  XmlByteSource source;
  std::mutex mutex;
  std::condition_variable_any changed;
  Piece pieces[kPieces];
  std::size_t fill_at = 0;  // the piece the thread fills next
  std::size_t read_at = 0;  // the piece the reader takes from
  // What follows the ready pieces: the source's fault, or its end.
  std::optional<PackageError> fault;
  bool ended = false;

  explicit Shared(XmlByteSource from) : source(std::move(from)) {}

  void fill(std::stop_token stop) {
    while (true) {
      Piece* piece = nullptr;
      {
        std::unique_lock lock(mutex);
        // False means a stop was requested while this piece was still unread, so there is nothing
        // left to fill.
        if (!changed.wait(lock, stop, [&] { return !pieces[fill_at].ready; })) return;
        // The lock ends here, so a slow source does not block a reader that still has a ready
        // piece.
        piece = &pieces[fill_at];
      }
      std::optional<PackageError> error;
      bool end = false;
      std::size_t used = 0;
      try {
        piece->bytes.resize(kPieceBytes);
        while (used < kPieceBytes) {
          auto got = source(std::span<char>(piece->bytes.data() + used, kPieceBytes - used));
          if (!got) {
            error = std::move(got.error());
            break;
          }
          if (*got == 0) {
            end = true;
            break;
          }
          used += *got;
        }
      } catch (const std::bad_alloc&) {
        error = PackageError::io("out of memory");
      }
      piece->bytes.resize(std::min(used, piece->bytes.size()));
      {
        std::lock_guard lock(mutex);
        piece->taken = 0;
        // An empty piece is never marked ready, as read() would then return 0, which means the
        // end. Bytes received before a fault are still handed over.
        if (used > 0) {
          piece->ready = true;
          fill_at = (fill_at + 1) % kPieces;
        }
        if (error) fault = std::move(error);
        ended = end;
      }
      changed.notify_all();
      if (fault || end) return;
    }
  }
};

// The thread uses a raw pointer to Shared, so shared_ must be built before thread_ and destroyed
// after the thread has finished.
ReadAhead::ReadAhead(XmlByteSource source)
    : shared_(std::make_unique<Shared>(std::move(source))),
      thread_([shared = shared_.get()](std::stop_token stop) { shared->fill(stop); }) {}

ReadAhead::~ReadAhead() = default;

std::expected<std::size_t, PackageError> ReadAhead::read(std::span<char> out) {
  if (out.empty()) return 0;
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  Shared::Piece& piece = shared.pieces[shared.read_at];
  shared.changed.wait(lock, [&] { return piece.ready || shared.fault || shared.ended; });
  // Ready bytes take precedence over a fault or the end. The fault is copied, not moved, so
  // further reads report it again.
  if (!piece.ready) {
    if (shared.fault) return std::unexpected(*shared.fault);
    return 0;
  }
  // A ready piece is the reader's alone until it hands it back.
  lock.unlock();
  const std::size_t count = std::min(out.size(), piece.bytes.size() - piece.taken);
  std::memcpy(out.data(), piece.bytes.data() + piece.taken, count);
  piece.taken += count;
  // The piece goes back only once its last byte is taken: ten bytes read by fours need three
  // calls, and the third returns 2.
  if (piece.taken == piece.bytes.size()) {
    lock.lock();
    piece.ready = false;
    shared.read_at = (shared.read_at + 1) % kPieces;
    lock.unlock();
    shared.changed.notify_all();
  }
  return count;
}

}  // namespace norva::ooxml
