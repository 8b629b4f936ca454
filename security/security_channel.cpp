#include "security/security_channel.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "embedding/encodable_value.h"
#include "security/hardware_id.h"
#include "security/package/package_decryptor.h"
#include "security/security_channel_protocol.h"
#include "security/session_token_vault.h"

namespace security {
namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::MethodResult;

void WriteToken(const MethodCall& call, MethodResult& result) {
  const auto* token = call.arguments() ? std::get_if<std::string>(call.arguments()) : nullptr;
  if (!token) {
    result.Error(protocol::kInvalidCode, protocol::kMissingTokenMessage);
    return;
  }
  if (StoreSessionToken(*token)) {
    result.Success(EncodableValue(true));
  } else {
    result.Error(protocol::kCredWriteCode, protocol::kCredWriteMessage);
  }
}

void ReadToken(MethodResult& result) {
  if (auto token = ReadSessionToken()) {
    result.Success(EncodableValue(std::move(*token)));
  } else {
    result.Success();
  }
}

void DeleteToken(MethodResult& result) {
  DeleteSessionToken();
  result.Success(EncodableValue(true));
}

void GetHardwareId(MethodResult& result) {
  ValueOrReason<std::string> id = ComputeHardwareId();
  if (id.has_value()) {
    result.Success(EncodableValue(std::move(id.value())));
  } else {
    result.Error(protocol::kHwidCode, id.reason());
  }
}

// The map entry under a string key, if it holds a value of kind T.
template <typename T>
const T* EntryOf(const EncodableMap& arguments, const char* key) {
  auto entry = arguments.find(EncodableValue(std::string(key)));
  return entry == arguments.end() ? nullptr : std::get_if<T>(&entry->second);
}

// The entries are checked in order, and the first that is missing or of
// another kind is named. The key goes on as it was decoded: the decryptor
// makes the one copy of it that it needs, and wipes it.
void DecryptPackage(const MethodCall& call, MethodResult& result) {
  const auto* arguments = call.arguments() ? std::get_if<EncodableMap>(call.arguments()) : nullptr;
  if (!arguments) {
    result.Error(protocol::kInvalidCode, protocol::kMissingArgumentsMessage);
    return;
  }
  try {
    const auto* source = EntryOf<std::string>(*arguments, protocol::kSourceArgument);
    const auto* destination = EntryOf<std::string>(*arguments, protocol::kDestinationArgument);
    const auto* key = EntryOf<std::vector<uint8_t>>(*arguments, protocol::kKeyArgument);
    const char* missing = !source        ? protocol::kSourceArgument
                          : !destination ? protocol::kDestinationArgument
                          : !key         ? protocol::kKeyArgument
                                         : nullptr;
    if (missing) {
      result.Error(protocol::kDecryptFailedCode,
                   std::string("Missing or invalid '") + missing + "'");
      return;
    }
    package::DecryptPackageFile(*source, *destination, *key);
    result.Success(EncodableValue(true));
  } catch (const package::PackageError& failure) {
    result.Error(protocol::kDecryptFailedCode, failure.what());
  } catch (const std::bad_alloc&) {
    result.Error(protocol::kDecryptFailedCode, package::kOutOfMemoryMessage);
  }
}

void Dispatch(const MethodCall& call, MethodResult& result) {
  const std::string& method = call.method_name();
  if (method == protocol::kWriteToken) {
    WriteToken(call, result);
  } else if (method == protocol::kReadToken) {
    ReadToken(result);
  } else if (method == protocol::kDeleteToken) {
    DeleteToken(result);
  } else if (method == protocol::kGetHardwareId) {
    GetHardwareId(result);
  } else if (method == protocol::kDecryptPackage) {
    DecryptPackage(call, result);
  } else {
    result.NotImplemented();
  }
}

}  // namespace

void HandleSecurityCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
  // The engine calls in from C: nothing may unwind past this point, and the
  // UI must get an answer even then (a second answer is ignored). What comes
  // here is a failure that no method has an error for: memory running out
  // while the token is read or the hardware id computed, or anything never
  // expected.
  try {
    Dispatch(call, *result);
  } catch (...) {
    result->Error(flutter::kInternalErrorCode, flutter::kInternalErrorMessage);
  }
}

}  // namespace security
