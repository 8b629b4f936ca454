/*
 * Fills a two-line page from two questions to the platform. Start shows both lines as "asking...",
 * then sends one method call for each over the security channel. Each reply is decoded by its own
 * handler, which rewrites only its own line and shows the page again, so the replies may come in
 * either order.
 */
#include "preview_engine/interactive_preview.h"

#include <optional>
#include <variant>

#include "embedding/standard_codec.h"
#include "preview_engine/engine.h"
#include "preview_engine/preview_ui.h"
#include "security/security_channel_protocol.h"
#include "win32/text.h"

namespace preview {

namespace {

// A reply's text on the page; what is not UTF-8 shows as nothing.
std::wstring PageText(const std::string& utf8) {
  return win32::ToUtf16(utf8).value_or(std::wstring());
}

// Why a reply carries no usable value, in a few words.
std::wstring DescribeFailure(const std::optional<flutter::MethodReply>& reply) {
  if (!reply) return L"unreadable reply";
  if (reply->kind == flutter::MethodReply::Kind::kNotImplemented) return L"not implemented";
  if (reply->kind == flutter::MethodReply::Kind::kError) {
    return PageText(reply->code) + L": " + PageText(reply->message.value_or(""));
  }
  // Reached by a reply that succeeded but holds a type the caller did not expect, such as a number
  // for the device identifier.
  return L"unexpected value";
}

[[nodiscard]] std::optional<flutter::MethodReply> DecodeReply(const std::vector<uint8_t>& reply) {
  return flutter::StandardMethodCodec::GetInstance().DecodeReply(reply.data(), reply.size());
}

// False for a reply that could not be decoded, so callers may use reply-> once this has returned
// true.
[[nodiscard]] bool IsSuccess(const std::optional<flutter::MethodReply>& reply) {
  return reply && reply->kind == flutter::MethodReply::Kind::kSuccess;
}

}  // namespace

InteractivePreview::InteractivePreview(FlutterDesktopEngine& engine)
    : engine_(engine),
      device_line_(L"Device identifier: asking..."),
      token_line_(L"Session token: asking...") {}

// The page goes up before the calls, so the "asking..." lines are there while the answers are
// outstanding.
void InteractivePreview::Start() {
  Show();
  Call(security::protocol::kGetHardwareId, &InteractivePreview::OnHardwareId);
  Call(security::protocol::kReadToken, &InteractivePreview::OnToken);
}

void InteractivePreview::Call(std::string_view method,
                              void (InteractivePreview::*on_reply)(const std::vector<uint8_t>&)) {
  std::vector<uint8_t> message = flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(
      flutter::MethodCall(std::string(method), nullptr));
  // The reply handler captures this object, so it must not run after the object is gone; the
  // engine drops unanswered messages when it is destroyed.
  engine_.messenger().Send(
      security::protocol::kChannelName, std::move(message),
      [this, on_reply](std::vector<uint8_t> reply) { (this->*on_reply)(reply); });
}

void InteractivePreview::OnHardwareId(const std::vector<uint8_t>& bytes) {
  const std::optional<flutter::MethodReply> reply = DecodeReply(bytes);
  if (IsSuccess(reply) && std::holds_alternative<std::string>(reply->value)) {
    device_line_ = L"Device identifier: " + PageText(std::get<std::string>(reply->value));
  } else {
    device_line_ = L"Device identifier unavailable (" + DescribeFailure(reply) + L")";
  }
  Show();
}

// Only whether a token is there; its text stays out of the page.
void InteractivePreview::OnToken(const std::vector<uint8_t>& bytes) {
  const std::optional<flutter::MethodReply> reply = DecodeReply(bytes);
  if (IsSuccess(reply) && std::holds_alternative<std::string>(reply->value)) {
    token_line_ = L"Session token: stored";
  } else if (IsSuccess(reply) && reply->value.IsNull()) {
    token_line_ = L"Session token: none stored";
  } else {
    token_line_ = L"Session token: unknown (" + DescribeFailure(reply) + L")";
  }
  Show();
}

// ShowPage replaces the whole page, so both lines are sent even when one has changed.
void InteractivePreview::Show() { engine_.ShowPage(Page{kPageTitle, {device_line_, token_line_}}); }

}  // namespace preview
