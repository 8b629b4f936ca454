#include "security/security_channel.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "embedding/encodable_value.h"
#include "security/device_identity.h"
#include "security/package_decryptor.h"
#include "security/security_channel_protocol.h"
#include "security/session_token_vault.h"
#include "win32/wipe.h"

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
  DeviceIdentityResult id = ComputeHardwareId();
  if (id.ok) {
    result.Success(EncodableValue(std::move(id.identifier)));
  } else {
    result.Error(protocol::kHwidCode, id.failure_message);
  }
}

// The map entry under a string key, if it holds a value of kind T.
template <typename T>
const T& RequireEntry(const EncodableMap& arguments, const char* key) {
  auto entry = arguments.find(EncodableValue(std::string(key)));
  const T* value = entry == arguments.end() ? nullptr : std::get_if<T>(&entry->second);
  if (!value) throw std::invalid_argument(std::string("Missing or invalid '") + key + "'");
  return *value;
}

void DecryptPackage(const MethodCall& call, MethodResult& result) {
  const auto* arguments = call.arguments() ? std::get_if<EncodableMap>(call.arguments()) : nullptr;
  if (!arguments) {
    result.Error(protocol::kInvalidCode, protocol::kMissingArgumentsMessage);
    return;
  }
  try {
    const std::string source = RequireEntry<std::string>(*arguments, protocol::kSourceArgument);
    const std::string destination =
        RequireEntry<std::string>(*arguments, protocol::kDestinationArgument);
    // The key copy is a secret; it is wiped however the call ends.
    const std::vector<uint8_t>& key_entry =
        RequireEntry<std::vector<uint8_t>>(*arguments, protocol::kKeyArgument);
    const win32::WipedBytes key(key_entry.begin(), key_entry.end());
    DecryptPackageFile(source, destination, key);
    result.Success(EncodableValue(true));
  } catch (const std::bad_alloc&) {
    result.Error(protocol::kDecryptFailedCode, kOutOfMemoryMessage);
  } catch (const std::exception& failure) {
    result.Error(protocol::kDecryptFailedCode, failure.what());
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
  // while the token is read or the identifier computed, or anything never
  // expected.
  try {
    Dispatch(call, *result);
  } catch (...) {
    result->Error(flutter::kInternalErrorCode, flutter::kInternalErrorMessage);
  }
}

}  // namespace security
