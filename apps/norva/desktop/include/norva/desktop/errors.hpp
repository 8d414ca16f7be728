#pragma once
// The failures of the shell's own commands. The page receives each as a JSON string holding its
// text.

#include <string>
#include <string_view>
#include <system_error>

#include "norva/common/session.hpp"
#include "norva/platform/base64.hpp"

namespace norva::desktop {

inline constexpr std::string_view kUnsupportedText = "not supported on this platform";

// Failures of features that exist only on mobile platforms, and of the PDF export.
struct MobileError {
  enum class Kind { unsupported, message, platform };
  Kind kind = Kind::unsupported;
  std::string detail;  // the message, or the platform's error text

  std::string text() const {
    return kind == Kind::unsupported ? std::string(kUnsupportedText) : detail;
  }
};

class ShellError {
 public:
  enum class Kind { io, base64, non_file_path, dialog_failed, store, not_recent, mobile };

  static ShellError io(const std::error_code& error) {
    return {Kind::io, "i/o error: " + error.message()};
  }
  static ShellError base64(const platform::Base64Error& error) {
    return {Kind::base64, "invalid base64: " + error.message()};
  }
  static ShellError non_file_path() {
    return {Kind::non_file_path, "the dialog returned a non-file path"};
  }
  static ShellError dialog_failed(std::string_view text) {
    return {Kind::dialog_failed, "file dialog failed: " + std::string(text)};
  }
  static ShellError store(const common::StoreError& error) {
    return {Kind::store, common::store_error_display(error)};
  }
  static ShellError not_recent(std::string_view path) {
    return {Kind::not_recent, "not a recent file: " + std::string(path)};
  }
  static ShellError mobile(const MobileError& error) { return {Kind::mobile, error.text()}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  ShellError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

}  // namespace norva::desktop
