/*
 * Builds the two error types of the package layer and turns them into readable messages. The named
 * factories pair each kind with the fields its message uses, and message() switches on the kind to
 * read just those fields back. A ReadError can carry a whole PackageError or model error inside
 * it, in which case its text is that of the inner error, unchanged.
 */
#include "norva/fmt_ooxml/error.hpp"

namespace norva::ooxml {

PackageError PackageError::zip(std::string text) {
  return {PackageErrorKind::Zip, {}, std::move(text)};
}
// Only the text of the XML error is taken over; the part name supplies the place.
PackageError PackageError::xml(std::string_view part, XmlError error) {
  return {PackageErrorKind::Xml, std::string(part), std::move(error.text)};
}
PackageError PackageError::invalid_part_name(std::string_view name, std::string_view reason) {
  return {PackageErrorKind::InvalidPartName, std::string(name), std::string(reason)};
}
// Part and detail stay empty, since the message for this kind is a fixed sentence.
PackageError PackageError::missing_content_types() {
  return {PackageErrorKind::MissingContentTypes, {}, {}};
}
PackageError PackageError::no_content_type(std::string_view part) {
  return {PackageErrorKind::NoContentType, std::string(part), {}};
}
PackageError PackageError::duplicate_part(std::string_view part) {
  return {PackageErrorKind::DuplicatePart, std::string(part), {}};
}
PackageError PackageError::malformed(std::string_view part, std::string_view reason) {
  return {PackageErrorKind::Malformed, std::string(part), std::string(reason)};
}
PackageError PackageError::io(std::string text) {
  return {PackageErrorKind::Io, {}, std::move(text)};
}

// A new kind needs a case here as well as a factory. The empty string after the switch is reached
// only if kind_ holds a value outside the listed ones.
std::string PackageError::message() const {
  switch (kind_) {
    case PackageErrorKind::Zip:
      return "zip error: " + detail_;
    case PackageErrorKind::Xml:
      return "xml error in " + part_ + ": " + detail_;
    case PackageErrorKind::InvalidPartName:
      return "invalid part name " + part_ + ": " + detail_;
    case PackageErrorKind::MissingContentTypes:
      return "package has no [Content_Types].xml";
    case PackageErrorKind::NoContentType:
      return "no content type for part " + part_;
    case PackageErrorKind::DuplicatePart:
      return "duplicate part " + part_;
    case PackageErrorKind::Malformed:
      return "malformed " + part_ + ": " + detail_;
    case PackageErrorKind::Io:
      return "i/o error: " + detail_;
  }
  return {};
}

// The inner error is stored whole, so its kind and part are not flattened into text.
ReadError ReadError::package(PackageError error) {
  return ReadError(ReadErrorKind::Package, {.package = std::move(error)});
}
ReadError ReadError::xml(XmlError error, std::string_view part) {
  return ReadError(ReadErrorKind::Xml, {.part = std::string(part), .detail = std::move(error.text)});
}
ReadError ReadError::missing_part(std::string_view part) {
  return ReadError(ReadErrorKind::MissingPart, {.part = std::string(part)});
}
ReadError ReadError::malformed(std::string_view part, std::string_view reason) {
  return ReadError(ReadErrorKind::Malformed, {.part = std::string(part), .detail = std::string(reason)});
}
// Fills only the detail, as the fault concerns a feature and not one named part.
ReadError ReadError::unsupported(std::string_view what) {
  return ReadError(ReadErrorKind::Unsupported, {.detail = std::string(what)});
}
ReadError ReadError::model(model::ModelError error) {
  return ReadError(ReadErrorKind::Model, {.model = std::move(error)});
}
ReadError ReadError::io(std::string text) {
  return ReadError(ReadErrorKind::Io, {.detail = std::move(text)});
}

// The Package and Model cases dereference their inner error without a test. That holds because
// package() and model() set the matching field together with the kind, so the two must stay in
// step.
std::string ReadError::message() const {
  switch (kind_) {
    case ReadErrorKind::Package:
      return details_->package->message();
    case ReadErrorKind::Xml:
      return "xml error in " + part() + ": " + detail();
    case ReadErrorKind::MissingPart:
      return "missing part: " + part();
    case ReadErrorKind::Malformed:
      return "malformed " + part() + ": " + detail();
    case ReadErrorKind::Unsupported:
      return "unsupported: " + detail();
    case ReadErrorKind::Model:
      return details_->model->message();
    case ReadErrorKind::Io:
      return "i/o error: " + detail();
  }
  return {};
}

// Takes the part first and the error second, the reverse of ReadError::xml, and otherwise only
// forwards.
ReadError xml_error_in(std::string_view part, XmlError error) {
  return ReadError::xml(std::move(error), part);
}

}  // namespace norva::ooxml
