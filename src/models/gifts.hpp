/*
 * Declares the records read from gift answers and from the echoes of strategy status, memo and tag
 * writes. Each struct is paired with a BRX_RECORD table that names its JSON keys in order and
 * marks each one req, def or opt. GiftView and GiftList describe the codes a caller has issued.
 * GiftPreview and its items show what a claim would bring, and GiftClaimed reports what a claim
 * did, one GiftClaimItem per copied strategy.
 */
#pragma once
// Gift codes, their previews and claims, and the acknowledgements of the
// strategy status, memo and tag writes (research envelope data).
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::Timestamp;

// Counts, ttl_days and both timestamps are req, while the two code lists are def and may be
// missing from a listed gift.
struct GiftView {
  std::string gift_code;
  std::vector<std::string> strategy_codes;
  std::uint32_t max_claims = 0;
  std::uint32_t claimed = 0;
  // Held in one unsigned byte, so only 0 to 255 days fit.
  std::uint8_t ttl_days = 0;
  Timestamp created_at;
  Timestamp expires_at;
  std::vector<std::string> unavailable_strategy_codes;
};
BRX_RECORD(GiftView,
           req("gift_code", &GiftView::gift_code),
           def("strategy_codes", &GiftView::strategy_codes),
           req("max_claims", &GiftView::max_claims),
           req("claimed", &GiftView::claimed),
           req("ttl_days", &GiftView::ttl_days),
           req("created_at", &GiftView::created_at),
           req("expires_at", &GiftView::expires_at),
           def("unavailable_strategy_codes", &GiftView::unavailable_strategy_codes))

struct GiftList {
  std::vector<GiftView> items;
};
BRX_RECORD(GiftList, def("items", &GiftList::items))

struct GiftRevoked {
  bool revoked = false;
};
BRX_RECORD(GiftRevoked, req("revoked", &GiftRevoked::revoked))

struct GiftPreviewItem {
  std::string strategy_code;
  std::string description;
  bool available = false;
  std::optional<std::string> reason;  // why the strategy cannot be claimed
};
// reason is the only opt member here and may be left out; description is def and the other two are
// req.
BRX_RECORD(GiftPreviewItem,
           req("strategy_code", &GiftPreviewItem::strategy_code),
           def("description", &GiftPreviewItem::description),
           req("available", &GiftPreviewItem::available),
           opt("reason", &GiftPreviewItem::reason, may_leave_out))

struct GiftPreview {
  std::string from_user_id;
  std::vector<GiftPreviewItem> items;
  // An unsigned 32-bit count, read separately from the claimable and already_claimed flags;
  // nothing here derives one from the other.
  std::uint32_t remaining_claims = 0;
  Timestamp expires_at;
  bool claimable = false;
  bool already_claimed = false;
};
BRX_RECORD(GiftPreview,
           req("from_user_id", &GiftPreview::from_user_id),
           def("items", &GiftPreview::items),
           req("remaining_claims", &GiftPreview::remaining_claims),
           req("expires_at", &GiftPreview::expires_at),
           req("claimable", &GiftPreview::claimable),
           req("already_claimed", &GiftPreview::already_claimed))

struct GiftClaimItem {
  std::string origin_strategy_code;
  std::string strategy_code;  // the copy's code in the caller's library
  bool inserted = false;
  bool renamed = false;
};
// All four members are req, so an item must carry both flags as well as both codes.
BRX_RECORD(GiftClaimItem,
           req("origin_strategy_code", &GiftClaimItem::origin_strategy_code),
           req("strategy_code", &GiftClaimItem::strategy_code),
           req("inserted", &GiftClaimItem::inserted),
           req("renamed", &GiftClaimItem::renamed))

struct GiftClaimed {
  std::string from_user_id;
  std::vector<GiftClaimItem> items;
};
BRX_RECORD(GiftClaimed, req("from_user_id", &GiftClaimed::from_user_id), def("items", &GiftClaimed::items))

struct StatusUpdated {
  std::string code;
  std::string status;
};
BRX_RECORD(StatusUpdated, req("code", &StatusUpdated::code), req("status", &StatusUpdated::status))

struct MemoUpdated {
  std::string code;
  std::string memo;
};
// memo alone is def among the three write echoes, so a memo answer may lack it, while status and
// tag are req.
BRX_RECORD(MemoUpdated, req("code", &MemoUpdated::code), def("memo", &MemoUpdated::memo))

struct TagUpdated {
  std::string code;
  std::string tag;
};
BRX_RECORD(TagUpdated, req("code", &TagUpdated::code), req("tag", &TagUpdated::tag))

}  // namespace brx::models
