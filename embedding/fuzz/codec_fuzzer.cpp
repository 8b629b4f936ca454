// libFuzzer target: every input is decoded as a message, as a method call and
// as a reply envelope. Whatever decodes must re-encode; decoding that again
// must give the same value, with floating-point numbers compared bit for bit;
// and encoding is canonical: the re-encoded bytes encode the same way twice.
// Map keys must be ordered consistently with that same-value relation.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "embedding/encodable_value.h"
#include "embedding/standard_codec.h"

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::EncodableValueLess;
using flutter::MethodCall;
using flutter::MethodReply;
using flutter::StandardMessageCodec;
using flutter::StandardMethodCodec;
using Bytes = std::vector<uint8_t>;

// Pairwise checks cost the square of the count; larger collections are
// checked on their first elements.
constexpr size_t kMaxPairwise = 24;

// The order checks compare pairs and triples of values on every level of
// nesting, which costs far more than decoding does. Per input they share a
// budget of values visited, so that the target's own work stays bounded and
// an input that runs too long is the codec's. Ordinary inputs never spend it;
// spending it all takes well under a second.
constexpr size_t kOrderCheckVisits = 2'000'000;

// The values in `value`, itself included: what comparing it may visit.
size_t CountValues(const EncodableValue& value) {
  size_t count = 1;
  if (const auto* list = std::get_if<EncodableList>(&value)) {
    for (const EncodableValue& item : *list) count += CountValues(item);
  } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
    for (const auto& [key, item] : *map) count += CountValues(key) + CountValues(item);
  }
  return count;
}

// How many of the first `values` the order checks can afford, at most
// kMaxPairwise, taken from `budget`. Checking c values that hold v values in
// all visits about 3 * c * c * v of them.
size_t AffordOrderChecks(const std::vector<const EncodableValue*>& values, size_t& budget) {
  size_t count = 0;
  size_t visits = 0;
  size_t cost = 0;
  while (count < values.size() && count < kMaxPairwise) {
    const size_t more_visits = visits + CountValues(*values[count]);
    const size_t more_cost = 3 * (count + 1) * (count + 1) * more_visits;
    if (more_cost > budget) break;
    visits = more_visits;
    cost = more_cost;
    ++count;
  }
  budget -= cost;
  return count;
}

void Require(bool condition, const char* invariant) {
  if (condition) return;
  std::fprintf(stderr, "Broken invariant: %s\n", invariant);
  std::abort();
}

template <typename Number>
bool SameNumbers(const std::vector<Number>& left, const std::vector<Number>& right) {
  return left.size() == right.size() &&
         (left.empty() ||
          std::memcmp(left.data(), right.data(), left.size() * sizeof(Number)) == 0);
}

// Equality that tells -0 from +0 and one NaN from another, and is written
// apart from the codec's own key order so that it can check it.
bool Same(const EncodableValue& left, const EncodableValue& right) {
  if (left.index() != right.index()) return false;
  return std::visit(
      [&right](const auto& item) -> bool {
        using Item = std::decay_t<decltype(item)>;
        const Item& other = std::get<Item>(right);
        if constexpr (std::is_same_v<Item, double>) {
          return std::memcmp(&item, &other, sizeof(double)) == 0;
        } else if constexpr (std::is_same_v<Item, std::vector<double>> ||
                             std::is_same_v<Item, std::vector<float>>) {
          return SameNumbers(item, other);
        } else if constexpr (std::is_same_v<Item, EncodableList>) {
          if (item.size() != other.size()) return false;
          for (size_t i = 0; i < item.size(); ++i) {
            if (!Same(item[i], other[i])) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<Item, EncodableMap>) {
          if (item.size() != other.size()) return false;
          for (auto a = item.begin(), b = other.begin(); a != item.end(); ++a, ++b) {
            if (!Same(a->first, b->first) || !Same(a->second, b->second)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<Item, flutter::CustomEncodableValue>) {
          return false;  // never decoded
        } else {
          return item == other;
        }
      },
      static_cast<const flutter::EncodableVariant&>(left));
}

// A strict total order that agrees with Same: of two values exactly one is
// less, unless they are the same; and it is transitive.
void CheckOrder(const std::vector<const EncodableValue*>& values) {
  const EncodableValueLess less;
  for (const EncodableValue* a : values) {
    for (const EncodableValue* b : values) {
      const bool a_less = less(*a, *b);
      const bool b_less = less(*b, *a);
      Require(!(a_less && b_less), "key order is asymmetric");
      Require(Same(*a, *b) == (!a_less && !b_less),
              "keys are equivalent exactly when they are the same");
      if (!a_less) continue;
      for (const EncodableValue* c : values) {
        if (less(*b, *c)) Require(less(*a, *c), "key order is transitive");
      }
    }
  }
}

// Any values, used as keys, make a map with one entry per distinct value,
// and that map survives a round trip: no valid message is refused.
void CheckAsKeys(const EncodableList& items, size_t& budget) {
  std::vector<const EncodableValue*> checked;
  for (const EncodableValue& item : items) checked.push_back(&item);
  checked.resize(AffordOrderChecks(checked, budget));

  std::vector<const EncodableValue*> distinct;
  EncodableMap map;
  for (const EncodableValue* item : checked) {
    bool seen = false;
    for (const EncodableValue* earlier : distinct) seen = seen || Same(*earlier, *item);
    if (!seen) distinct.push_back(item);
    map.emplace(*item, EncodableValue());
  }
  CheckOrder(distinct);
  Require(map.size() == distinct.size(), "one map entry per distinct key");

  const Bytes bytes = StandardMessageCodec::GetInstance().EncodeMessage(EncodableValue(map));
  std::optional<EncodableValue> decoded =
      StandardMessageCodec::GetInstance().DecodeMessage(bytes.data(), bytes.size());
  Require(decoded && Same(*decoded, EncodableValue(map)), "a map of distinct keys decodes");
}

// Walks every list and map inside `value`.
void CheckCollections(const EncodableValue& value, size_t& budget) {
  if (const auto* list = std::get_if<EncodableList>(&value)) {
    CheckAsKeys(*list, budget);
    for (const EncodableValue& item : *list) CheckCollections(item, budget);
  } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
    std::vector<const EncodableValue*> keys;
    for (const auto& [key, item] : *map) keys.push_back(&key);
    keys.resize(AffordOrderChecks(keys, budget));
    CheckOrder(keys);
    for (const auto& [key, item] : *map) {
      CheckCollections(key, budget);
      CheckCollections(item, budget);
    }
  }
}

void FuzzMessage(const uint8_t* data, size_t size) {
  const StandardMessageCodec& codec = StandardMessageCodec::GetInstance();
  std::optional<EncodableValue> value = codec.DecodeMessage(data, size);
  if (!value) return;
  size_t budget = kOrderCheckVisits;
  CheckCollections(*value, budget);

  const Bytes bytes = codec.EncodeMessage(*value);
  std::optional<EncodableValue> again = codec.DecodeMessage(bytes.data(), bytes.size());
  Require(again && Same(*again, *value), "a re-encoded message decodes to the same value");
  Require(codec.EncodeMessage(*again) == bytes, "message encoding is canonical");
}

void FuzzCall(const uint8_t* data, size_t size) {
  const StandardMethodCodec& codec = StandardMethodCodec::GetInstance();
  std::unique_ptr<MethodCall> call = codec.DecodeMethodCall(data, size);
  if (!call) return;
  Require(call->arguments() != nullptr, "a decoded call has arguments, null at least");

  const Bytes bytes = codec.EncodeMethodCall(*call);
  std::unique_ptr<MethodCall> again = codec.DecodeMethodCall(bytes.data(), bytes.size());
  Require(again && again->method_name() == call->method_name() &&
              Same(*again->arguments(), *call->arguments()),
          "a re-encoded call decodes to the same call");
  Require(codec.EncodeMethodCall(*again) == bytes, "call encoding is canonical");
}

// The encoder has no way to send an error without a message, so such a
// reply is only decoded.
std::optional<Bytes> EncodeReply(const MethodReply& reply) {
  const StandardMethodCodec& codec = StandardMethodCodec::GetInstance();
  switch (reply.kind) {
    case MethodReply::Kind::kSuccess:
      return codec.EncodeSuccessEnvelope(&reply.value);
    case MethodReply::Kind::kError:
      if (!reply.message) return std::nullopt;
      return codec.EncodeErrorEnvelope(reply.code, *reply.message, &reply.details);
    case MethodReply::Kind::kNotImplemented:
      return Bytes();
  }
  return std::nullopt;
}

bool SameReply(const MethodReply& left, const MethodReply& right) {
  return left.kind == right.kind && Same(left.value, right.value) && left.code == right.code &&
         left.message == right.message && Same(left.details, right.details);
}

void FuzzReply(const uint8_t* data, size_t size) {
  const StandardMethodCodec& codec = StandardMethodCodec::GetInstance();
  std::optional<MethodReply> reply = codec.DecodeReply(data, size);
  if (!reply) return;
  Require((size == 0) == (reply->kind == MethodReply::Kind::kNotImplemented),
          "only an empty reply means not implemented");

  const std::optional<Bytes> bytes = EncodeReply(*reply);
  if (!bytes) return;
  std::optional<MethodReply> again = codec.DecodeReply(bytes->data(), bytes->size());
  Require(again && SameReply(*again, *reply), "a re-encoded reply decodes to the same reply");
  Require(EncodeReply(*again) == bytes, "reply encoding is canonical");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMessage(data, size);
  FuzzCall(data, size);
  FuzzReply(data, size);
  return 0;
}
