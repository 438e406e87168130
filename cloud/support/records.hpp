#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/support/ticket_store.hpp"

namespace tessaray::cloud::support {

// The support enumerations as they go over the wire.
bool is_category(std::string_view value);
inline constexpr std::string_view status_open = "open";
inline constexpr std::string_view status_awaiting_us = "awaiting_us";
inline constexpr std::string_view status_awaiting_user = "awaiting_user";
inline constexpr std::string_view status_resolved = "resolved";
inline constexpr std::string_view author_user = "user";
inline constexpr std::string_view author_admin = "admin";

// Gives the signed download address of an attachment.
using SignDownload = std::function<std::string(const AttachmentRow&)>;

// SupportTicketSummary, SupportTicket, SupportMessage and SupportAttachment records.
nlohmann::json summary_record(const TicketRow& ticket);
nlohmann::json ticket_record(const TicketRow& ticket, const SignDownload& sign);
nlohmann::json message_record(const MessageRow& message, const SignDownload& sign);

}  // namespace tessaray::cloud::support
