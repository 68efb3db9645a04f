/*
 * Turns a JSON value into a Request variant. An object must hold exactly one `type` member, and
 * the whole object is then read as the payload. An array carries its tag first and its payload
 * fields after it. The tag's position in kRequestTags picks the reader in kPayloadReaders that
 * builds the variant alternative at the same index, and request_tag relies on that same index
 * match in reverse.
 */
#include "trv/app/request.hpp"

#include <utility>

namespace trv::app {

namespace {

using Reading = std::expected<Request, std::string>;
using PayloadReader = Reading (*)(const json::Value& fields);

template <std::size_t I>
Reading read_payload(const json::Value& fields) {
  using Payload = std::variant_alternative_t<I, Request>;
  json::Reader reader(fields, request_read_options());
  auto payload = reader.read<Payload>();
  if (!payload) return std::unexpected(payload.error().text());
  return Request(std::in_place_index<I>, std::move(*payload));
}

template <std::size_t... I>
constexpr std::array<PayloadReader, sizeof...(I)> make_readers(std::index_sequence<I...>) {
  return {&read_payload<I>...};
}

// One reader per Request alternative, in variant order, built at compile time.
constexpr auto kPayloadReaders = make_readers(std::make_index_sequence<std::variant_size_v<Request>>{});

std::string missing_tag() { return "missing field `type`"; }

}  // namespace

json::ReadOptions request_read_options() {
  json::ReadOptions options;
  options.positions = false;
  options.refuse_repeated_fields = true;
  return options;
}

std::expected<Request, std::string> read_request(const json::Value& request) {
  const json::Value* tag = nullptr;
  json::Value array_fields;
  if (const json::Object* object = request.as_object()) {
    for (const auto& [key, member] : *object) {
      if (key != "type") continue;
      // A second `type` key is refused here, before any payload is read.
      if (tag != nullptr) return std::unexpected("duplicate field `type`");
      tag = &member;
    }
    if (tag == nullptr) return std::unexpected(missing_tag());
  } else if (const json::Array* array = request.as_array()) {
    if (array->empty()) return std::unexpected(missing_tag());
    tag = &array->front();
    // The payload of an array request is everything after the tag: ["x", 1, 2] gives tag "x" and
    // fields [1, 2].
    array_fields = json::Array(array->begin() + 1, array->end());
  } else {
    return std::unexpected("invalid type: " + json::found_text(request) + ", expected internally tagged enum Request");
  }

  const std::string* name = tag->as_string();
  if (name == nullptr) return std::unexpected("invalid type: " + json::found_text(*tag) + ", expected variant identifier");
  for (std::size_t index = 0; index < kRequestTags.size(); ++index) {
    // An object request is passed whole, its `type` member included.
    if (kRequestTags[index] == *name) return kPayloadReaders[index](request.is_array() ? array_fields : request);
  }
  return std::unexpected(json::unknown_variant_text(*name, kRequestTags));
}

std::string_view request_tag(const Request& request) { return kRequestTags[request.index()]; }

}  // namespace trv::app
