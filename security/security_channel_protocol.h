/*
 * Holds the strings by which Dispatch picks a method, DecryptPackage finds its map entries and the
 * handlers name their errors; a changed literal breaks the match with the UI.
 */
#ifndef VANTORLEX_SECURITY_SECURITY_CHANNEL_PROTOCOL_H_
#define VANTORLEX_SECURITY_SECURITY_CHANNEL_PROTOCOL_H_

#include <string_view>

// The vocabulary of the "vantorlex/security" channel, shared with the UI.
namespace security::protocol {

inline constexpr char kChannelName[] = "vantorlex/security";

// Compared with the whole method name, case included; a call that equals none of these is answered
// with NotImplemented.
inline constexpr std::string_view kWriteToken = "writeToken";
inline constexpr std::string_view kReadToken = "readToken";
inline constexpr std::string_view kDeleteToken = "deleteToken";
inline constexpr std::string_view kGetHardwareId = "getHardwareId";
inline constexpr std::string_view kDecryptPackage = "decryptPackage";

// The entries of the decryptPackage argument map, by their keys.
inline constexpr char kSourceArgument[] = "source";
inline constexpr char kDestinationArgument[] = "destination";
inline constexpr char kKeyArgument[] = "key";

// For arguments that are not of the expected kind as a whole; one bad entry within the map is
// reported under kDecryptFailedCode.
inline constexpr char kInvalidCode[] = "invalid";
inline constexpr char kMissingTokenMessage[] = "Missing token";
inline constexpr char kMissingArgumentsMessage[] = "Missing arguments";
inline constexpr char kCredWriteCode[] = "cred_write";
inline constexpr char kCredWriteMessage[] = "Credential Manager rejected the token";
inline constexpr char kHwidCode[] = "hwid";
inline constexpr char kDecryptFailedCode[] = "decrypt_failed";

}  // namespace security::protocol

#endif  // VANTORLEX_SECURITY_SECURITY_CHANNEL_PROTOCOL_H_
