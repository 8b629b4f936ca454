#ifndef VANTORLEX_PREVIEW_ENGINE_SCRIPT_FORMAT_H_
#define VANTORLEX_PREVIEW_ENGINE_SCRIPT_FORMAT_H_

// The scripted preview's files: a script of JSON Lines in, one JSON line per
// script line out. Values cross as JSON with two tagged objects for what JSON
// cannot say: {"$bytes": HEX} and {"$map": [[KEY, VALUE], ...]}.
namespace preview::script_format {

// Entry-point arguments that select the scripted preview.
inline constexpr char kScriptOption[] = "--script";
inline constexpr char kRepliesOption[] = "--replies";

// Script lines.
inline constexpr char kMethodKey[] = "method";
inline constexpr char kArgsKey[] = "args";
inline constexpr char kRawKey[] = "raw";
inline constexpr char kChannelKey[] = "channel";
inline constexpr char kInspectKey[] = "inspect";
inline constexpr char kInspectWindow[] = "window";
inline constexpr char kInspectArgs[] = "args";
inline constexpr char kInspectEngine[] = "engine";

// Reply lines; a reply line also carries kRawKey.
inline constexpr char kReplyKey[] = "reply";
inline constexpr char kReplySuccess[] = "success";
inline constexpr char kReplyError[] = "error";
inline constexpr char kReplyNotImplemented[] = "notImplemented";
inline constexpr char kValueKey[] = "value";
inline constexpr char kCodeKey[] = "code";
inline constexpr char kMessageKey[] = "message";
inline constexpr char kDetailsKey[] = "details";
inline constexpr char kErrorKey[] = "error";
inline constexpr char kSkippedKey[] = "skipped";
inline constexpr char kSkippedBlankLine[] = "blank line";

// Inspection lines.
inline constexpr char kWindowKey[] = "window";
inline constexpr char kTitleKey[] = "title";
inline constexpr char kClassKey[] = "class";
inline constexpr char kXKey[] = "x";
inline constexpr char kYKey[] = "y";
inline constexpr char kWidthKey[] = "width";
inline constexpr char kHeightKey[] = "height";
inline constexpr char kVisibleKey[] = "visible";
inline constexpr char kDpiKey[] = "dpi";
inline constexpr char kArgsReplyKey[] = "args";
inline constexpr char kEngineKey[] = "engine";
inline constexpr char kFramesKey[] = "frames";
inline constexpr char kFontReloadsKey[] = "fontReloads";
inline constexpr char kMessagesDeliveredKey[] = "messagesDelivered";
inline constexpr char kRepliesReceivedKey[] = "repliesReceived";

// Tagged values.
inline constexpr char kBytesTag[] = "$bytes";
inline constexpr char kMapTag[] = "$map";

}  // namespace preview::script_format

#endif  // VANTORLEX_PREVIEW_ENGINE_SCRIPT_FORMAT_H_
