#pragma once
// The dispatcher over one window's document: each request kind carried out against the
// `Document`, core errors turned into failure replies, and the whole request-text-to-reply-text
// entry the shell calls while it holds the document's lock.

#include <optional>
#include <string>
#include <string_view>

#include "norva/core/core_error.hpp"
#include "norva/core/dispatch.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/request.hpp"

namespace norva::core {

// The failure reply of a core error: the code looked up by variant, level by level down to the
// innermost error; the message is the error's display text.
ErrorReply error_code_text(CoreError error);

// The documentState reply: dirty, revision and the document's name.
responses::DocumentStateReply document_state_reply(Document& doc);

Outcome dispatch_request(Document& doc, Request&& request);

// Never fails; see the frame's `write_reply_json`. What the request freed stays with the
// allocator: the caller returns it (platform::return_freed_memory) once the reply is on its way,
// so that the reply does not wait for it.
std::string write_reply_json(Document& doc, std::string_view request_text) noexcept;

}  // namespace norva::core
