/*
 * Reads and writes the JSON form of notes, comment threads and hyperlinks. Each struct has one
 * constant table that pairs JSON keys with members, and both directions use that table, so a field
 * added there is read and written alike. Tables name the readers of their nested types, so reading
 * a thread goes down through read_thread_reply to read_person and read_mention. The link target is
 * a variant and is handled by hand: its "kind" tag chooses the table. The readers ending in
 * _content run the plain ones with a shared buffered path.
 */
#include "norva/model_sheet/annotations_json.hpp"

#include "norva/model_sheet/style_json.hpp"

namespace norva::model {

namespace {

using json::defaulted;
using json::ReadPath;
using json::required;
using json::Value;

// All four numbers are required, so a note has either a whole box or, through the optional
// "bounds" entry of kNote, no box.
constexpr json::Struct kNoteBounds{"struct NoteBounds", required("x", &NoteBounds::x),
                                   required("y", &NoteBounds::y), required("w", &NoteBounds::w),
                                   required("h", &NoteBounds::h)};

// The font needs a function for each direction because its JSON form is defined with the styles. A
// run with the default font is written without the key, and a run read without it gets the default
// back.
constexpr json::Struct kNoteRun{"struct NoteRun", required("text", &NoteRun::text),
                                defaulted("font", &NoteRun::font, &read_run_properties)
                                    .unless_default()
                                    .written_by(&write_run_properties_json)};

// A note's text is a list of runs, each read by read_note_run. The author, visibility and bounds
// are left out when they hold their empty value, which is also what reading gives for an absent
// key.
constexpr json::Struct kNote{
    "struct Note",
    required("row", &Note::row),
    required("col", &Note::col),
    defaulted("author", &Note::author).unless_empty(),
    required("text", &Note::text, ListOn<&read_note_run>{}),
    defaulted("visible", &Note::visible).unless_false(),
    defaulted("bounds", &Note::bounds, &read_note_bounds).unless_none()};

// The name is the one key a person must have; the other strings are left out when empty, so an
// absent key and an empty string read back the same.
constexpr json::Struct kPerson{"struct Person",
                               defaulted("id", &Person::id).unless_empty(),
                               required("name", &Person::name),
                               defaulted("initials", &Person::initials).unless_empty(),
                               defaulted("userId", &Person::user_id).unless_empty(),
                               defaulted("providerId", &Person::provider_id).unless_empty()};

constexpr json::Struct kMention{"struct Mention", required("personId", &Mention::person_id),
                                required("id", &Mention::id),
                                required("start", &Mention::start),
                                required("length", &Mention::length)};

constexpr json::Struct kReply{
    "struct Reply",
    required("id", &Reply::id),
    required("author", &Reply::author, &read_person),
    required("date", &Reply::date),
    required("text", &Reply::text),
    defaulted("mentions", &Reply::mentions, ListOn<&read_mention>{}).unless_empty()};

// A thread carries its opening comment itself (author, date, text, mentions), and the later ones
// stand in replies, whose table has no cell position and no replies of its own.
constexpr json::Struct kThread{
    "struct Thread",
    required("id", &Thread::id),
    required("row", &Thread::row),
    required("col", &Thread::col),
    required("author", &Thread::author, &read_person),
    required("date", &Thread::date),
    required("text", &Thread::text),
    defaulted("resolved", &Thread::resolved).unless_false(),
    defaulted("replies", &Thread::replies, ListOn<&read_thread_reply>{}).unless_empty(),
    defaulted("mentions", &Thread::mentions, ListOn<&read_mention>{}).unless_empty()};

// The three target tables have no entry for "kind". read_link_target takes the tag before a table
// is used, and write_link_target_json writes it before the fields.
constexpr json::Struct kUrlTarget{"struct variant LinkTarget::Url",
                                  required("url", &UrlTarget::url)};
constexpr json::Struct kLocationTarget{"struct variant LinkTarget::Location",
                                       required("location", &LocationTarget::location)};
constexpr json::Struct kEmailTarget{"struct variant LinkTarget::Email",
                                    required("address", &EmailTarget::address),
                                    defaulted("subject", &EmailTarget::subject).unless_none()};

constexpr json::Struct kHyperlink{
    "struct Hyperlink",
    required("r0", &Hyperlink::r0),
    required("c0", &Hyperlink::c0),
    required("r1", &Hyperlink::r1),
    required("c1", &Hyperlink::c1),
    required("target", &Hyperlink::target, &read_link_target).written_by(&write_link_target_json),
    defaulted("display", &Hyperlink::display).unless_none(),
    defaulted("tooltip", &Hyperlink::tooltip).unless_none()};

// Reads the chosen alternative into its own struct and then wraps it in the variant, so that the
// three cases of read_link_target share one return type. An error is passed on unchanged.
template <class R, class... F>
json::Result<LinkTarget> target_variant(const json::Struct<R, F...>& record,
                                        const json::Payload& payload, const ReadPath& path) {
  auto read = read_counted(record, payload, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return LinkTarget{std::move(*read)};
}

const ReadPath kBuffered = ReadPath::buffered();

}  // namespace

json::Result<NoteBounds> read_note_bounds(const Value& value, const ReadPath& path) {
  return read_counted(kNoteBounds, value, path);
}
json::Result<NoteRun> read_note_run(const Value& value, const ReadPath& path) {
  return read_counted(kNoteRun, value, path);
}
json::Result<Note> read_note(const Value& value, const ReadPath& path) {
  return read_counted(kNote, value, path);
}
json::Result<Person> read_person(const Value& value, const ReadPath& path) {
  return read_counted(kPerson, value, path);
}
json::Result<Mention> read_mention(const Value& value, const ReadPath& path) {
  return read_counted(kMention, value, path);
}
json::Result<Reply> read_thread_reply(const Value& value, const ReadPath& path) {
  return read_counted(kReply, value, path);
}
json::Result<Thread> read_thread(const Value& value, const ReadPath& path) {
  return read_counted(kThread, value, path);
}
json::Result<Hyperlink> read_hyperlink(const Value& value, const ReadPath& path) {
  return read_counted(kHyperlink, value, path);
}

// The tag is matched against link_target_kind_names, and the position found there chooses the
// case. That list must keep the order Url, Location, Email, which the writer relies on too when it
// looks up the name by the variant's index.
json::Result<LinkTarget> read_link_target(const Value& value, const ReadPath& path) {
  const json::TagSet tags{"kind", link_target_kind_names, "internally tagged enum LinkTarget",
                          !path.is_text()};
  // A failed tag read ends here, before a table has been chosen.
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return target_variant(kUrlTarget, tagged->payload, path);
    case 1:
      return target_variant(kLocationTarget, tagged->payload, path);
    // Every position from 2 on is read as an email, so a further kind added to the names needs its
    // own case here.
    default:
      return target_variant(kEmailTarget, tagged->payload, path);
  }
}

// This reader and those below differ from their namesakes only in the path they pass, so a change
// to a table reaches both.
json::Result<NoteBounds> read_note_bounds_content(const Value& value) {
  return read_note_bounds(value, kBuffered);
}
json::Result<NoteRun> read_note_run_content(const Value& value) {
  return read_note_run(value, kBuffered);
}
json::Result<Note> read_note_content(const Value& value) { return read_note(value, kBuffered); }
json::Result<Person> read_person_content(const Value& value) {
  return read_person(value, kBuffered);
}
json::Result<Mention> read_mention_content(const Value& value) {
  return read_mention(value, kBuffered);
}
json::Result<Reply> read_thread_reply_content(const Value& value) {
  return read_thread_reply(value, kBuffered);
}
json::Result<Thread> read_thread_content(const Value& value) {
  return read_thread(value, kBuffered);
}
json::Result<LinkTarget> read_link_target_tagged_content(const Value& value) {
  return read_link_target(value, kBuffered);
}
json::Result<Hyperlink> read_hyperlink_content(const Value& value) {
  return read_hyperlink(value, kBuffered);
}

// Writes one flat object, for example {"kind": ..., "url": ...}. It calls write_fields because the
// object is already open; the alternative's fields stand beside the tag, not in an object of their
// own.
void write_link_target_json(json::Writer& out, const LinkTarget& target) {
  out.begin_object();
  out.member("kind", link_target_kind_names[target.index()]);
  if (const auto* url = std::get_if<UrlTarget>(&target)) {
    kUrlTarget.write_fields(out, *url);
  } else if (const auto* location = std::get_if<LocationTarget>(&target)) {
    kLocationTarget.write_fields(out, *location);
  } else {
    kEmailTarget.write_fields(out, std::get<EmailTarget>(target));
  }
  out.end_object();
}

// Writes the state as a bare word, unlike kThread, where it is a boolean under "resolved".
void write_thread_state_json(json::Writer& out, bool resolved) {
  out.string(resolved ? "resolved" : "open");
}

}  // namespace norva::model

namespace norva::platform::json {

// These specialisations use tables from an unnamed namespace, which can be reached only inside
// this translation unit, so they have to be defined here and not in a header.
void Write<model::NoteBounds>::write(Writer& out, const model::NoteBounds& v) {
  model::kNoteBounds.write(out, v);
}
void Write<model::NoteRun>::write(Writer& out, const model::NoteRun& v) {
  model::kNoteRun.write(out, v);
}
void Write<model::Note>::write(Writer& out, const model::Note& v) { model::kNote.write(out, v); }
void Write<model::Person>::write(Writer& out, const model::Person& v) {
  model::kPerson.write(out, v);
}
void Write<model::Mention>::write(Writer& out, const model::Mention& v) {
  model::kMention.write(out, v);
}
void Write<model::Reply>::write(Writer& out, const model::Reply& v) {
  model::kReply.write(out, v);
}
void Write<model::Thread>::write(Writer& out, const model::Thread& v) {
  model::kThread.write(out, v);
}
void Write<model::Hyperlink>::write(Writer& out, const model::Hyperlink& v) {
  model::kHyperlink.write(out, v);
}

}  // namespace norva::platform::json
