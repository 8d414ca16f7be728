#pragma once
// The two failures of the .xlsx layer: PackageError for the package (ZIP container, part names,
// relationships, content types, element trees) and ReadError for reading or writing a whole
// workbook, whose text the document core shows as the message of a failed open or save.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "norva/model_sheet/error.hpp"

namespace norva::ooxml {

// A failure of the XML reader; its text names what went wrong and where.
struct XmlError {
  std::string text;
  friend bool operator==(const XmlError&, const XmlError&) = default;
};

enum class PackageErrorKind : std::uint8_t {
  Zip,
  Xml,
  InvalidPartName,
  MissingContentTypes,
  NoContentType,
  DuplicatePart,
  Malformed,
  Io,
};

class PackageError {
 public:
  static PackageError zip(std::string text);
  static PackageError xml(std::string_view part, XmlError error);
  static PackageError invalid_part_name(std::string_view name, std::string_view reason);
  static PackageError missing_content_types();
  static PackageError no_content_type(std::string_view part);
  static PackageError duplicate_part(std::string_view part);
  static PackageError malformed(std::string_view part, std::string_view reason);
  static PackageError io(std::string text);

  PackageErrorKind kind() const { return kind_; }
  // The part or offending name, empty for Zip, Io and MissingContentTypes.
  const std::string& part() const { return part_; }
  // The reason, the XML reader's text, or the container's own text.
  const std::string& detail() const { return detail_; }
  std::string message() const;
  friend bool operator==(const PackageError&, const PackageError&) = default;

 private:
  PackageError(PackageErrorKind kind, std::string part, std::string detail)
      : kind_(kind), part_(std::move(part)), detail_(std::move(detail)) {}
  PackageErrorKind kind_;
  std::string part_;
  std::string detail_;
};

enum class ReadErrorKind : std::uint8_t {
  Package,
  Xml,
  MissingPart,
  Malformed,
  Unsupported,
  Model,
  Io,
};

class ReadError {
 public:
  static ReadError package(PackageError error);
  static ReadError xml(XmlError error, std::string_view part);
  static ReadError missing_part(std::string_view part);
  static ReadError malformed(std::string_view part, std::string_view reason);
  static ReadError unsupported(std::string_view what);
  static ReadError model(model::ModelError error);
  static ReadError io(std::string text);

  // Copies share the details; a moved-from error keeps them too.
  ReadError(const ReadError&) = default;
  ReadError& operator=(const ReadError&) = default;

  ReadErrorKind kind() const { return kind_; }
  // The wrapped package error (Package) or model error (Model).
  const std::optional<PackageError>& package_error() const { return details_->package; }
  const std::optional<model::ModelError>& model_error() const { return details_->model; }
  const std::string& part() const { return details_->part; }
  const std::string& detail() const { return details_->detail; }
  std::string message() const;

 private:
  struct Details {
    std::string part{};
    std::string detail{};
    std::optional<PackageError> package{};
    std::optional<model::ModelError> model{};
  };
  ReadError(ReadErrorKind kind, Details details)
      : kind_(kind), details_(std::make_shared<const Details>(std::move(details))) {}
  // Held apart, so that a result carrying a ReadError costs a pointer, not the details, on the
  // paths that succeed: every reader step returns one.
  ReadErrorKind kind_;
  std::shared_ptr<const Details> details_;
};

// The Xml variant of ReadError for an element of `part` that could not be read.
ReadError xml_error_in(std::string_view part, XmlError error);

}  // namespace norva::ooxml
