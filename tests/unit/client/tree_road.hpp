#pragma once
// Two roads for the data of a research envelope, which must give the same answer
// for every body: the one brx takes (responses.hpp: the data held as sorted text,
// the record read from that text as from a generic value), and the road through a
// tree (the envelope read with its data as a generic value, the record read from
// that value), which holds a 10 MiB answer in some 340 MiB.
// Each gives one line: the record printed (compact, then pretty), or the error.
#include "client/responses.hpp"
#include "json/value.hpp"
#include "records/read.hpp"
#include "records/record.hpp"
#include "records/write.hpp"
#include "unit/client/describe.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace brx::testclient {

namespace tree {
// The envelope under its own name, its data a generic value.
struct ResearchEnvelope {
  std::int64_t code = 0;
  std::string msg;
  json::Value data;
};
BRX_RECORD(ResearchEnvelope, def("code", &ResearchEnvelope::code), def("msg", &ResearchEnvelope::msg),
           req("data", &ResearchEnvelope::data))
}  // namespace tree

template <class T>
std::string printed(const T& value) {
  return records::to_json_text(value) + "\n" + records::to_json_text(value, true);
}

// The outcome of a 200 answer of form A with this body, on the tree road. T is the
// endpoint's record; json::ValueText stands for the data shown as received.
template <class T>
std::string tree_road(std::string_view body) {
  auto envelope = records::read_text<tree::ResearchEnvelope>(body);
  if (!envelope) return describe(CliError(err::Internal{"研究信封解析失败: " + envelope.error()}));
  if (envelope->code != 0) {
    return describe(CliError(err::Research{200, envelope->code, envelope->msg.empty() ? "HTTP 200" : envelope->msg, true,
                                           std::nullopt, ErrorHint::None}));
  }
  if constexpr (std::is_same_v<T, json::ValueText>) {
    return printed(envelope->data);
  } else {
    auto record = records::read_value<T>(std::move(envelope->data));
    if (!record) return describe(CliError(err::Internal{"研究信封 data 解析失败: " + record.error()}));
    return printed(*record);
  }
}

// The same on brx's own road.
template <class T>
std::string text_road(std::string_view body) {
  client::HttpResponse response{200, {}, std::string(body)};
  if constexpr (std::is_same_v<T, json::ValueText>) {
    auto data = client::decode_research_value(std::move(response), true);
    return data ? printed(*data) : describe(data.error());
  } else {
    auto record = client::decode_research<T>(std::move(response), true);
    return record ? printed(*record) : describe(record.error());
  }
}

}  // namespace brx::testclient
