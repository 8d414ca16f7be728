#pragma once
// The records of the note, comment, person and hyperlink commands. Kinds with the same fields
// share a template, told apart by their wire index.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norva/model_sheet/annotations.hpp"

namespace norva::core {

using formula::SheetId;

namespace commands {

// The notes, threads or hyperlinks of a rectangle go.
template <std::uint8_t Variant>
struct RectRemoval {
  SheetId sheet = 0;
  formula::CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  friend bool operator==(const RectRemoval&, const RectRemoval&) = default;
};
using DeleteNote = RectRemoval<59>;
using DeleteThread = RectRemoval<66>;
using RemoveHyperlink = RectRemoval<70>;

struct SetNote {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::vector<model::NoteRun> text;
  std::optional<std::string> author;
  std::optional<bool> visible;
  std::optional<model::NoteBounds> bounds;
  friend bool operator==(const SetNote&, const SetNote&) = default;
};

struct ShowHideNote {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::optional<bool> visible;  // none: the note's state flips
  friend bool operator==(const ShowHideNote&, const ShowHideNote&) = default;
};

struct ConvertNotesToComments {
  SheetId sheet = 0;
  model::Person author;
  std::string date;
  friend bool operator==(const ConvertNotesToComments&, const ConvertNotesToComments&) = default;
};

// A new thread, or a reply to the cell's thread.
template <std::uint8_t Variant>
struct CommentPost {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string text;
  model::Person author;
  std::string date;
  friend bool operator==(const CommentPost&, const CommentPost&) = default;
};
using AddComment = CommentPost<62>;
using ReplyComment = CommentPost<63>;

// `id` is the thread's own or one of its replies'.
struct EditComment {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string id;
  std::string text;
  friend bool operator==(const EditComment&, const EditComment&) = default;
};

struct DeleteReply {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string id;
  friend bool operator==(const DeleteReply&, const DeleteReply&) = default;
};

struct ResolveThread {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool resolved = false;
  friend bool operator==(const ResolveThread&, const ResolveThread&) = default;
};

struct SetUser {
  std::string name;
  std::string initials;
  friend bool operator==(const SetUser&, const SetUser&) = default;
};

struct SetHyperlink {
  SheetId sheet = 0;
  formula::CellRect rect;  // read from the keys r0, c0, r1, c1 beside "sheet"
  model::LinkTarget target;
  std::optional<std::string> tooltip;
  std::optional<std::string> text;  // written into the top-left cell
  friend bool operator==(const SetHyperlink&, const SetHyperlink&) = default;
};

}  // namespace commands

// Which lists a command can change: of one sheet or of every sheet, and of those which kinds.
// The person list is always imaged; it is short.
struct AnnotationReach {
  std::optional<SheetId> sheet;  // none: every sheet
  bool notes = true;
  bool threads = true;
  bool hyperlinks = true;
  friend bool operator==(const AnnotationReach&, const AnnotationReach&) = default;
};

}  // namespace norva::core
