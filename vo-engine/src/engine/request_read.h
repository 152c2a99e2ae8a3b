#pragma once
// The two ways read_common_request reads a request's text, apart, so that tests can
// hold them to each other.
#include <optional>
#include <string>
#include <string_view>

#include "vo/response.h"

namespace vo {

// The request most callers send, read by hand: read_common_request's shape whose
// strings hold no escape and no control byte and are well-formed UTF-8, whose inputs
// are an object of strings, numbers, Booleans and null, and whose numbers are short.
// Declines any other text.
std::optional<RequestParts> read_plain_request(std::string_view text, std::string* fingerprint = nullptr);

// read_common_request by the reader's events alone: every text of the common shape.
std::optional<RequestParts> read_request_events(std::string_view text, std::string* fingerprint = nullptr);

}  // namespace vo
